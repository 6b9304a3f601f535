// Signed updates against the loopback update server: a mirror signed by the
// publisher with a pinned key updates as before, and every known way of
// serving a file the key did not sign for that place and time ends the run
// with its own result and text, nothing installed, the local files unchanged.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "base/minisign_crypto.h"
#include "base/text_lines.h"
#include "engine/signed_record.h"
#include "engine/trusted_keys.h"
#include "publish/mirror_signing.h"
#include "publish/mirror_tree.h"
#include "support/mirror_run.h"

namespace fs = std::filesystem;
using test_platform::Here;

namespace {

constexpr int64_t kSignedAt = 1800000000;  // 2027-01-15
const char kGlobalPath[] = "downloads/rvgame.htm";
const char kAlphaPath[] = "downloads/alpha/rvsecsv.htm";
const char kBetaPath[] = "downloads/beta/rvsecsv.htm";

class SignedUpdateTest : public MirrorRunTest {
 public:
  SignedUpdateTest() {
    Timing t = GetTiming();
    t.calendar = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now)); };
    calendar_ = std::make_unique<ScopedTiming>(t);
  }

  // The mirror with two games, every file signed by `key` at kSignedAt; the
  // program trusts `pinned` (rvsetup.pub in its directory) and has "alpha".
  void PublishSigned() {
    Publish(GameManifest("alpha", "Alpha") + GameManifest("beta", "Beta"));
    for (const char* path : {kGlobalPath, kAlphaPath, kBetaPath}) SignAs(path, key);
    WriteFile("rvsetup.pub", FormatPublicKeyFile(PublicKeyOf(pinned)));
    game = Configure("alpha", "alpha");
  }
  void SignAs(const std::string& path, const MinisignSecretKey& signer, int64_t at = kSignedAt,
              std::optional<int64_t> valid = std::nullopt) {
    MirrorSigning signing;
    signing.key = signer;
    signing.timestamp = at;
    signing.validSeconds = valid;
    std::string reason;
    ASSERT_TRUE(SignTreeFile(server.root(), path, signing, reason)) << reason;
  }
  std::string ServedPath(const std::string& path) const { return server.root() + "/" + path; }
  // Replaces line `index` (from 0) of a served signature.
  void ChangeSignatureLine(const std::string& path, size_t index,
                           const std::function<void(std::string&)>& change) {
    std::vector<std::string> lines = SplitTextLines(ReadFile(ServedPath(path) + ".minisig"));
    ASSERT_GT(lines.size(), index);
    change(lines[index]);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    WriteFile(ServedPath(path) + ".minisig", text);
  }
  std::set<std::string> Installed() const { return Names(game + Here("rv")); }
  std::string RecordFile() const { return work.file("user") + Here("/rvsigned.dat"); }
  std::string KeyId() const { return KeyIdText(key.id); }

  MinisignSecretKey key = NewSecretKey();
  MinisignSecretKey pinned = key;
  int64_t now = kSignedAt + 60;
  std::string game;

 private:
  std::unique_ptr<ScopedTiming> calendar_;
};

TEST_F(SignedUpdateTest, ASignedMirrorUpdatesAndItsTimeStampsAreRemembered) {
  PublishSigned();
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  EXPECT_EQ(Installed().count(std::string("rvcl.") + test_modules::kSystemLibraryExtension), 1u);
  EXPECT_TRUE(Requested(std::string(kGlobalPath) + ".minisig"));
  EXPECT_TRUE(Requested(std::string(kAlphaPath) + ".minisig"));
  EXPECT_FALSE(Requested(std::string(kGlobalPath) + ".minisig.zip"));
  SignedRecord record(RecordFile());
  EXPECT_EQ(record.Newest(KeyId(), kGlobalPath), kSignedAt);
  EXPECT_EQ(record.Newest(KeyId(), kAlphaPath), kSignedAt);
  EXPECT_FALSE(record.Newest(KeyId(), kBetaPath));
  EXPECT_FALSE(record.Newest(KeyIdText(NewSecretKey().id), kGlobalPath));
}

TEST_F(SignedUpdateTest, WithoutAKeyNoSignatureIsAskedFor) {
  Publish(GameManifest("alpha", "Alpha"));
  game = Configure("alpha", "alpha");
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  for (const std::string& target : server.Targets())
    EXPECT_EQ(target.find(".minisig"), std::string::npos) << target;
  EXPECT_FALSE(FileExists(RecordFile()));
}

TEST_F(SignedUpdateTest, TwoPinnedKeysAcceptTheSecondOnesSignature) {
  PublishSigned();
  const MinisignSecretKey next = NewSecretKey();
  for (const char* path : {kGlobalPath, kAlphaPath}) SignAs(path, next);
  WriteFile("rvsetup.pub", FormatPublicKeyFile(PublicKeyOf(key)) + FormatPublicKeyFile(PublicKeyOf(next)));
  EXPECT_EQ(Run(), UpdateResult::Ok) << errorText;
}

TEST_F(SignedUpdateTest, KeysComeFromTheNamedFileToo) {
  PublishSigned();
  fs::remove("rvsetup.pub");
  WriteFile(work.file("keys.pub"), FormatPublicKeyFile(PublicKeyOf(pinned)));
  EnvOverride named(kTrustedKeysVariable, work.file("keys.pub"));
  EXPECT_EQ(Run(), UpdateResult::Ok) << errorText;
  // Named but missing: refused, never taken unsigned.
  NewProcess();
  EnvOverride missing(kTrustedKeysVariable, work.file("nothing.pub"));
  EXPECT_EQ(Run(), UpdateResult::SignatureRefused);
  EXPECT_NE(errorText.find("does not exist"), std::string::npos) << errorText;
}

TEST_F(SignedUpdateTest, AnOlderRecordOrADamagedOneLetsTheFileIn) {
  PublishSigned();
  std::string reason;
  ASSERT_TRUE(SignedRecord(RecordFile()).Note(KeyId(), kGlobalPath, kSignedAt - 1, reason)) << reason;
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  EXPECT_EQ(SignedRecord(RecordFile()).Newest(KeyId(), kGlobalPath), kSignedAt);

  WriteFile(RecordFile(), std::string(kSignedRecordHeader) + "\n9999999999 " + KeyId() + " " + kGlobalPath +
                              "\nbroken line\n");
  NewProcess();
  game = Configure("alpha", "alpha");
  EXPECT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;
}

struct Attack {
  const char* name;
  const char* target;  // the server path whose file is refused
  std::function<void(SignedUpdateTest&)> apply;
  const char* why;  // part of the text
  // A pair that disagrees is fetched once more before it is refused; no
  // other refusal can come from a mirror caught while it is republished.
  int fetches = 1;
};

const Attack kAttacks[] = {
    {"unsigned file", kGlobalPath,
     [](SignedUpdateTest& t) { fs::remove(t.ServedPath(kGlobalPath) + ".minisig"); }, "no signature", 2},
    {"another key", kGlobalPath, [](SignedUpdateTest& t) { t.SignAs(kGlobalPath, NewSecretKey()); },
     "which is not trusted"},
    {"a byte of the file", kAlphaPath,
     [](SignedUpdateTest& t) {
       std::string text = ReadFile(t.ServedPath(kAlphaPath));
       text[text.find("2345")] = '9';
       WriteFile(t.ServedPath(kAlphaPath), text);
     },
     "content does not match its signature", 2},
    {"a byte of the trusted comment", kGlobalPath,
     [](SignedUpdateTest& t) {
       t.ChangeSignatureLine(kGlobalPath, 2, [](std::string& line) { line[line.find("18")] = '9'; });
     },
     "trusted comment of its signature does not match"},
    {"bad base64", kAlphaPath,
     [](SignedUpdateTest& t) {
       t.ChangeSignatureLine(kAlphaPath, 1, [](std::string& line) { line[5] = '!'; });
     },
     "signature is damaged", 2},
    {"a huge signature", kGlobalPath,
     [](SignedUpdateTest& t) { WriteFile(t.ServedPath(kGlobalPath) + ".minisig", std::string(100000, 'A')); },
     "could not be fetched"},
    {"an endless signature", kAlphaPath,
     [](SignedUpdateTest& t) { t.server.Script(std::string(kAlphaPath) + ".minisig", "endless nolength"); },
     "could not be fetched"},
    {"another game's file", kAlphaPath,
     [](SignedUpdateTest& t) {
       WriteFile(t.ServedPath(kAlphaPath), ReadFile(t.ServedPath(kBetaPath)));
       WriteFile(t.ServedPath(kAlphaPath) + ".minisig", ReadFile(t.ServedPath(kBetaPath) + ".minisig"));
     },
     "signed as \"downloads/beta/rvsecsv.htm\""},
    {"an older file", kGlobalPath,
     [](SignedUpdateTest& t) {
       std::string reason;
       ASSERT_TRUE(SignedRecord(t.RecordFile()).Note(t.KeyId(), kGlobalPath, kSignedAt + 1, reason))
           << reason;
     },
     "earlier than the copy accepted before"},
    // A record of the first form knew no keys: each line is a floor for all.
    {"an older file than a keyless record's", kAlphaPath,
     [](SignedUpdateTest& t) {
       fs::create_directories(t.work.file("user"));
       WriteFile(t.RecordFile(), std::string(kFirstSignedRecordHeader) + "\n" +
                                     std::to_string(kSignedAt + 1) + " " + kAlphaPath + "\n");
     },
     "earlier than the copy accepted before"},
    // The signed rvgame.htm says when the game's file was signed: an older
    // one is refused even where no copy was accepted before.
    {"an older first file than rvgame.htm names", kAlphaPath,
     [](SignedUpdateTest& t) {
       WriteFile(t.ServedPath(kGlobalPath), ReadFile(t.ServedPath(kGlobalPath)) +
                                                "<p> rvsecsv_signed alpha " + std::to_string(kSignedAt) +
                                                "\n");
       t.SignAs(kGlobalPath, t.key);
       t.SignAs(kAlphaPath, t.key, kSignedAt - 1);
     },
     "earlier than the global configuration says it was published"},
    // Where the time stamp cannot be remembered, the next run could be
    // served an older file: nothing is used (a file in the place of the
    // user's data directory).
    {"a record that cannot be written", kGlobalPath,
     [](SignedUpdateTest& t) { WriteFile(t.work.file("user"), "not a directory"); },
     "its time stamp could not be remembered in"},
    {"an expired file", kAlphaPath,
     [](SignedUpdateTest& t) {
       t.SignAs(kAlphaPath, t.key, kSignedAt, 3600);
       t.now = kSignedAt + 3600;
     },
     "expired at"},
    {"the legacy form", kGlobalPath,
     [](SignedUpdateTest& t) {
       MinisignSignature legacy =
           Sign(t.key, HashText(ReadFile(t.ServedPath(kGlobalPath))), "timestamp:1\tfile:x");
       legacy.algorithm = {'E', 'd'};
       WriteFile(t.ServedPath(kGlobalPath) + ".minisig", FormatSignatureFile(legacy));
     },
     "legacy \"Ed\" form"},
    {"a damaged key file", kGlobalPath,
     [](SignedUpdateTest&) { WriteFile("rvsetup.pub", "untrusted comment: x\nRWQ\n"); },
     "trusted key file \"rvsetup.pub\" is damaged", 0},
};

TEST_F(SignedUpdateTest, EveryAttackIsRefusedAndLeavesEverythingAsItWas) {
  for (const Attack& attack : kAttacks) {
    SCOPED_TRACE(attack.name);
    PublishSigned();
    const bool global = std::string(attack.target) == kGlobalPath;
    // A copy of the configuration from before, which a refusal must keep.
    if (global) WriteFile("rvgame.htm", "# Latest versions of rvsetup\n<p> game alpha \"Alpha\" \n");
    const std::string kept = ReadFile("rvgame.htm");
    attack.apply(*this);
    // A refused rvgame.htm leaves the local copy; a game's refused file
    // comes after the configuration as served was taken.
    const std::string before = global ? kept : ReadFile(ServedPath(kGlobalPath));
    EXPECT_EQ(Run(), UpdateResult::SignatureRefused) << errorText;
    EXPECT_NE(errorText.find("\"" + server.Url(attack.target) + "\""), std::string::npos) << errorText;
    EXPECT_NE(errorText.find(attack.why), std::string::npos) << errorText;
    EXPECT_EQ(errorText.rfind("ERROR:", 0), 0u) << errorText;
    const auto targets = server.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/" + std::string(attack.target)), attack.fetches);
    EXPECT_TRUE(Installed().empty());
    EXPECT_EQ(ReadFile("rvgame.htm"), before);
    EXPECT_FALSE(Config().securityInfoFetched);

    // Cleared for the next case: a fresh tree, process, game and record.
    server.ClearScripts();
    server.ClearLog();
    fs::remove_all(server.root() + "/downloads");
    fs::remove_all(game);
    fs::remove_all(work.file("user"));
    fs::remove("rvgame.htm");
    now = kSignedAt + 60;
    NewProcess();
  }
}

// A mirror being republished, caught between replacing a file and its
// signature: the run gets one of the pair old and the other new, or the file
// before its first signature. It fetches the pair once more after the wait
// for that and goes on with what agrees; the refused pair leaves no trace in
// the record of accepted time stamps.
TEST_F(SignedUpdateTest, APairCaughtWhileTheMirrorIsRepublishedIsFetchedOnceMore) {
  constexpr int64_t kRepublishedAt = kSignedAt + 100;
  struct Case {
    const char* name;
    const char* path;
    const char* fileAnswers;       // of the file: "" as served now, "old" the one before
    const char* signatureAnswers;  // of its signature, the same
    int64_t recorded;              // what the record holds for the path afterwards
  };
  const Case cases[] = {
      {"the new file with the old signature", kGlobalPath, "", "old then", kRepublishedAt},
      {"the old file with the new signature", kAlphaPath, "old then", "", kRepublishedAt},
      {"the file before its first signature", kGlobalPath, "", "missing then", kRepublishedAt},
      {"the old file with the new signature, then the old pair", kAlphaPath, "old", "then old", kSignedAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PublishSigned();
    // The pair as it was, kept where the script can serve it, then replaced.
    const std::string old = "downloads/old/" + fs::path(c.path).parent_path().filename().string();
    server.AddFile(old, ReadFile(ServedPath(c.path)));
    server.AddFile(old + ".minisig", ReadFile(ServedPath(c.path) + ".minisig"));
    WriteFile(ServedPath(c.path), ReadFile(ServedPath(c.path)) + "<p> republished\n");
    SignAs(c.path, key, kRepublishedAt);
    // The server's answers in turn: "old" the copy from before, "missing" none.
    auto script = [&](const std::string& path, const std::string& answers, const std::string& oldFile) {
      std::string rule;
      std::istringstream words(answers);
      for (std::string word; words >> word;)
        rule += (word == "old" ? "file=/" + oldFile : word == "missing" ? "status=404" : word) + " ";
      if (!rule.empty()) server.Script(path, rule);
    };
    script(c.path, c.fileAnswers, old);
    script(std::string(c.path) + ".minisig", c.signatureAnswers, old + ".minisig");
    Timing t = GetTiming();
    t.signedPairRetry = Timing::ms(1234);
    ScopedTiming retry(t);

    EXPECT_EQ(Run(), UpdateResult::Ok) << errorText;
    EXPECT_EQ(Installed().count(std::string("rvcl.") + test_modules::kSystemLibraryExtension), 1u);
    const auto targets = server.Targets();
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/" + std::string(c.path)), 2);
    EXPECT_EQ(std::count(targets.begin(), targets.end(), "/" + std::string(c.path) + ".minisig"), 2);
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 1234), 1);
    EXPECT_EQ(SignedRecord(RecordFile()).Newest(KeyId(), c.path), c.recorded);

    server.ClearScripts();
    server.ClearLog();
    fs::remove_all(server.root() + "/downloads");
    fs::remove_all(game);
    fs::remove_all(work.file("user"));
    fs::remove("rvgame.htm");
    waits.clear();
    NewProcess();
  }
}

// What rvpublish --sign writes: one time stamp for every file, which
// rvgame.htm names for each game's rvsecsv.htm; a mirror published so is
// taken as it is, and its games' files as their floors say.
TEST_F(SignedUpdateTest, APublishersSigningTimeIsTheFloorOfEachGamesFile) {
  PublishSigned();
  MirrorManifest manifest;
  std::string reason;
  WriteFile(work.file("signed.txt"), GameManifest("alpha", "Alpha") + GameManifest("beta", "Beta"));
  ASSERT_TRUE(ReadMirrorManifest(work.file("signed.txt"), manifest, reason)) << reason;
  MirrorSigning signing;
  signing.key = key;
  manifest.signing = signing;
  ASSERT_TRUE(PublishMirror(manifest, server.root(), reason)) << reason;
  const std::string config = ReadFile(ServedPath(kGlobalPath));
  const size_t at = config.find("<p> rvsecsv_signed alpha ");
  ASSERT_NE(at, std::string::npos) << config;
  const int64_t signedAt = std::stoll(config.substr(at + 25));
  EXPECT_NE(config.find("<p> rvsecsv_signed beta " + std::to_string(signedAt) + "\n"), std::string::npos);
  now = signedAt + 60;
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  EXPECT_EQ(Config().FindGame("alpha")->securitySignedAt, signedAt);
  EXPECT_EQ(SignedRecord(RecordFile()).Newest(KeyId(), kAlphaPath), signedAt);
  EXPECT_EQ(SignedRecord(RecordFile()).Newest(KeyId(), kGlobalPath), signedAt);
}

// Floors are the signing key's own: what another key signed later (a demo
// mirror's key, say) sets none for this key's files.
TEST_F(SignedUpdateTest, AnotherKeysNewerTimeStampSetsNoFloor) {
  PublishSigned();
  std::string reason;
  const std::string demoKey = KeyIdText(NewSecretKey().id);
  for (const char* path : {kGlobalPath, kAlphaPath})
    ASSERT_TRUE(SignedRecord(RecordFile()).Note(demoKey, path, kSignedAt + 1000, reason)) << reason;
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  const SignedRecord record(RecordFile());
  EXPECT_EQ(record.Newest(KeyId(), kGlobalPath), kSignedAt);
  EXPECT_EQ(record.Newest(demoKey, kGlobalPath), kSignedAt + 1000);
}

// Two runs that read the record before either wrote it: the second keeps
// what the first wrote, and never writes an older time stamp back.
TEST(SignedRecordFile, WritesKeepWhatOtherRunsWroteMeanwhile) {
  TempDir dir;
  const std::string file = dir.file("data") + Here("/rvsigned.dat");
  SignedRecord first(file), second(file);
  std::string reason;
  ASSERT_TRUE(first.Note("AAAA", kGlobalPath, 20, reason)) << reason;
  ASSERT_TRUE(second.Note("AAAA", kAlphaPath, 30, reason)) << reason;
  const SignedRecord both(file);
  EXPECT_EQ(both.Newest("AAAA", kGlobalPath), 20);
  EXPECT_EQ(both.Newest("AAAA", kAlphaPath), 30);
  EXPECT_FALSE(both.Newest("BBBB", kGlobalPath));

  // The first run accepted an older copy than the second has since recorded.
  EXPECT_FALSE(first.Note("AAAA", kAlphaPath, 25, reason));
  EXPECT_EQ(reason, "a newer copy was accepted meanwhile");
  EXPECT_EQ(SignedRecord(file).Newest("AAAA", kAlphaPath), 30);
  // Another key's time stamps are no floor.
  EXPECT_TRUE(first.Note("BBBB", kAlphaPath, 25, reason)) << reason;
  EXPECT_EQ(ReadFile(file), std::string(kSignedRecordHeader) + "\n30 AAAA " + kAlphaPath + "\n20 AAAA " +
                                kGlobalPath + "\n25 BBBB " + kAlphaPath + "\n");
}

TEST_F(SignedUpdateTest, TheCheckRefusesWhatTheRunRefuses) {
  PublishSigned();
  SignAs(kAlphaPath, NewSecretKey());
  RVGameUpdater updater(session);
  const UpdateCheck check = updater.CheckForUpdates(nullptr);
  EXPECT_EQ(check.result, UpdateResult::SignatureRefused);
  EXPECT_NE(check.errorText.find("which is not trusted"), std::string::npos) << check.errorText;
}

}  // namespace
