// Every failure of the engine ends with its result code and an error text
// that belongs to that failure: the text of an earlier step never survives.
// One row per result code the engine produces, each driven for real against
// the loopback server and files.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <optional>

#include "base/minisign_crypto.h"
#include "config/session.h"
#include "engine/convert_htm.h"
#include "engine/trusted_keys.h"
#include "engine/updater.h"
#include "support/game_plan.h"
#include "support/loopback_mirror.h"
#include "support/scoped_timing.h"
#include "support/stored_zip.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
using test_platform::Here;

namespace {

// Put into errorText before every row. It contains none of the expected fragments, so a failure
// that sets no text of its own is caught.
const char kEarlierText[] = "a text left by an earlier step";

// Joins the loopback mirror with an updater working on a configuration loaded from it. Publish has
// to run before Configure, and Configure before any of the helpers that drive the updater, because
// updater is null until then.
class FailureContractTest : public ::testing::Test, public LoopbackMirror {
 protected:
  FailureContractTest() {
    Timing t = ShortNetworkTiming();
    // Updates in this test run many steps one after another, so the pauses between them are set to
    // zero.
    t.securityFilePause = t.moduleStepPause = Timing::ms(0);
    timing = std::make_unique<ScopedTiming>(t);
  }

  // A published mirror of "bf2" (and "cod4", which runs only on Linux x86).
  void Publish() {
    LoopbackMirror::Publish(test_modules::StandardMirrorManifest() + "game cod4 \"Call of Duty 4\" L\n");
  }

  // A fresh configuration from the mirror, with the security information fetched.
  void Configure() {
    // The session owns the new configuration, and the reference stays good only until the next
    // ReplaceConfig. Do not keep it beyond this function.
    GlobalConfig& config = session.ReplaceConfig(
        std::make_unique<GlobalConfig>(test_platform::Letter(), test_platform::Os(), work.file("user")));
    std::string text;
    // ASSERT macros return from the function they stand in, so this helper has to return void, and
    // a failure here ends Configure but not the test that called it.
    ASSERT_EQ(config.Load(Served("rvgame.htm"), text), 0) << text;
    // The security information is fetched for the configured games.
    config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", work.file("listed/")));
    // Built anew with each configuration. The rows reach it through the member when they run, so
    // they use the updater of the latest Configure call.
    updater = std::make_unique<RVGameUpdater>(session);
    ASSERT_EQ(updater->FetchSecurityInformation(nullptr, text), 0) << text;
  }

  // Installs bf2 into a fresh game directory after `prepare` has arranged it.
  int32_t UpdateBf2(const std::function<void(const std::string& rv)>& prepare) {
    // The counter gives each call its own directory, so nothing installed or blocked by one row is
    // seen by the next.
    const std::string dir = work.file("game" + std::to_string(++games));
    fs::create_directories(dir);
    // The game directory exists at this point but "rv" does not. The callback gets the path with
    // its trailing slash and creates whatever it needs below it.
    prepare(dir + "/rv/");
    ConfiguredGame game("bf2", dir + test_platform::kSeparator);
    // Has to come before PlanNow, which works from the game as it is handed over.
    game.ReadInstalledVersions(session.Config());
    return updater->UpdateGame(game, PlanNow(session.Config(), game), nullptr, 100, errorText);
  }

  // A directory where a file belongs (named as Linux x86-64 names it) makes
  // the copy onto it fail.
  std::function<int32_t()> CopyOntoDirectory(const std::string& name) {
    // The name is captured by value because the returned function is stored in a row and runs long
    // after the argument is gone.
    return [this, name] {
      // Creates the missing parents as well, so "dll/ks003001.s64" yields "rv", "dll" and a
      // directory in the place of the library file.
      return UpdateBf2([&](const std::string& rv) { fs::create_directories(rv + Here(name)); });
    };
  }

  // An empty rule serves the file as added. An empty zipRule therefore ends in ArchiveInvalid, and
  // rows about the plain page pass "status=404" to get beyond the ".zip" URL.
  int32_t Download(const std::string& zipRule, const std::string& plainRule,
                   const ProgressCallback& callback = nullptr) {
    server.AddFile("downloads/f.htm", std::string(3000, 'f'));
    server.AddFile("downloads/f.htm.zip", "no archive");
    server.Script("downloads/f.htm.zip", zipRule);
    server.Script("downloads/f.htm", plainRule);
    return updater->Download({server.Url("downloads/f.htm.zip"), server.Url("downloads/f.htm")},
                             work.file("f.htm"), callback, errorText);
  }

  // Converts a page of that content; no content: no page file at all.
  int32_t Convert(const std::optional<std::string>& page) {
    const std::string path = work.file("page.htm");
    // The same path serves every call, so the page of an earlier row has to go first; otherwise
    // the "no page" case could find one.
    fs::remove(path);
    // No value and an empty string are different cases: the first leaves no file and gives
    // PageMissing, the second leaves a file of zero bytes and gives PageEmpty.
    if (page) WriteFile(path, *page);
    return ConvertHtm(path, work.file("library.so"), errorText);
  }

  // The directory is not created here. A callback that does nothing thus produces the missing game
  // path, and the others must create the directory themselves.
  int32_t EnsureDirectories(const std::function<void(const std::string& dir)>& prepare) {
    const std::string dir = work.file("ensure" + std::to_string(++games));
    prepare(dir);
    return updater->EnsureGameDirectories(ConfiguredGame("bf2", dir + "/"), errorText);
  }

  // Held by pointer because the timing values are adjusted in the constructor's body before they
  // are put in force.
  std::unique_ptr<ScopedTiming> timing;
  Session session;
  std::unique_ptr<RVGameUpdater> updater;
  std::string errorText;
  // Shared by UpdateBf2 and EnsureDirectories; it only ever goes up, which keeps the directory
  // names distinct.
  int games = 0;
};

// Building the table runs nothing; each row's function is called in the loop below, in table
// order. The digest row has to stay last, since it alters the published security page and replaces
// the configuration, which would make later updates of bf2 fail for the wrong reason.
TEST_F(FailureContractTest, EveryResultLeavesItsOwnText) {
  Publish();
  Configure();
  // Several rows share a result code, GameNotSupported alone has four, so the label tells them
  // apart in the trace and the fragment proves that the right failure was met.
  struct Row {
    int32_t result;
    const char* what;
    std::function<int32_t()> drive;
    std::string fragment;  // the error text holds this
  };
  const std::string published = Served("bf2/rvsecsv.htm");
  const std::vector<Row> rows = {
      {UpdateResult::Canceled, "cancel",
       [&] { return Download("status=404", "", [](int, const std::string& text) { return !text.empty(); }); },
       "Update canceled."},
      {UpdateResult::FileMissing, "404", [&] { return Download("status=404", "status=404"); },
       "is missing on the update servers"},
      {UpdateResult::TooManyUpdates, "505", [&] { return Download("status=404", "status=505"); },
       "too many updates"},
      {UpdateResult::TransferFailed, "stalled body", [&] { return Download("status=404", "stall=10"); },
       "Downloading the update failed."},
      {UpdateResult::ConnectFailed, "500", [&] { return Download("status=404", "status=500"); },
       "Could not connect to the update server."},
      {UpdateResult::ConnectFailed, "no server answered",
       [&] { return updater->Download({}, work.file("f.htm"), nullptr, errorText); },
       "Could not connect to the update server."},
      {UpdateResult::TimedOut, "silent", [&] { return Download("silent", "silent"); },
       "connection timed out"},
      {UpdateResult::VersionRetired, "301", [&] { return Download("status=404", "status=301"); },
       "permanent redirect"},
      {UpdateResult::ArchiveInvalid, "zip", [&] { return Download("", ""); }, "is not a readable archive"},
      {UpdateResult::SignatureRefused, "unsigned with a key pinned",
       [&] {
         WriteFile(work.file("keys.pub"), FormatPublicKeyFile(PublicKeyOf(NewSecretKey())));
         // The key is pinned only until this function returns, so the other rows run without it.
         // The text is served with no signature to go with it, which is what the refusal names.
         EnvOverride keys(kTrustedKeysVariable, work.file("keys.pub"));
         server.AddFile("downloads/s.htm", "signed text");
         return updater->DownloadSignedText("downloads/s.htm", {server.Url("downloads/s.htm")},
                                            work.file("s.htm"), nullptr, errorText);
       },
       "was refused: no signature"},
      {UpdateResult::PageMissing, "no page", [&] { return Convert(std::nullopt); }, "does not exist."},
      {UpdateResult::PageEmpty, "empty page", [&] { return Convert(""); }, "zero byte file"},
      {UpdateResult::PageBadHeader, "bad header", [&] { return Convert("<html>no header"); },
       "did not have a valid header"},
      {UpdateResult::GameNotSupported, "page not yet supported", [&] { return Convert("Not Yet Supported"); },
       "This platform is not yet supported."},
      {UpdateResult::GamePathMissing, "no game directory", [&] { return EnsureDirectories([](auto&) {}); },
       "does not exist.  Please chose a valid game path."},
      {UpdateResult::ModuleDirFailed, "rv",
       [&] {
         // A plain file stands where the directory belongs, so creating the directory fails. The
         // comma operator makes the parent first; without it the file could not be written.
         return EnsureDirectories(
             [](const std::string& d) { fs::create_directories(d), WriteFile(d + "/rv", ""); });
       },
       "the \"rv\" sub-directory"},
      {UpdateResult::PageDirFailed, "htm",
       [&] {
         return EnsureDirectories(
             [](const std::string& d) { fs::create_directories(d + "/rv"), WriteFile(d + "/rv/htm", ""); });
       },
       "the \"htm\" sub-directory"},
      {UpdateResult::LibraryDirFailed, "dll",
       [&] {
         return EnsureDirectories(
             [](const std::string& d) { fs::create_directories(d + "/rv"), WriteFile(d + "/rv/dll", ""); });
       },
       "the library sub-directory"},
      {UpdateResult::GameNotSupported, "twin gone",
       [&] {
         ConfiguredGame target("bf2", work.path() + "/");
         // The null argument means that no twin was found, which is reported as a game no longer
         // supported.
         return updater->CopyFromTwin(target, nullptr, PlanNow(session.Config(), target), nullptr, 100,
                                      errorText);
       },
       "\"bf2\" is no longer supported."},
      {UpdateResult::GameNotSupported, "game gone",
       [&] {
         ConfiguredGame game("gone", work.path() + "/");
         return updater->UpdateGame(game, PlanNow(session.Config(), game), nullptr, 100, errorText);
       },
       "\"gone\" is no longer supported."},
      {UpdateResult::GameNotSupported, "other platform",
       [&] {
         // Unlike "gone", this game is in the manifest, but for another platform: the result code
         // is the same and only the text tells the two apart.
         ConfiguredGame game("cod4", work.path() + "/");
         return updater->UpdateGame(game, PlanNow(session.Config(), game), nullptr, 100, errorText);
       },
       "\"cod4\" is not supported on this platform."},
      {UpdateResult::ClientCopyFailed, "rvcl", CopyOntoDirectory("rvcl.so"), Here("rv/rvcl.so") + " during"},
      {UpdateResult::ServerClientCopyFailed, "rvcls", CopyOntoDirectory("rvcls.so"),
       Here("rv/rvcls.so") + " during"},
      {UpdateResult::ClientPageCopyFailed, "client page", CopyOntoDirectory("htm/kc002345.htm"),
       Here("htm/kc002345.htm") + " during"},
      {UpdateResult::AgentCopyFailed, "rvag", CopyOntoDirectory("rvag.so"), Here("rv/rvag.so") + " during"},
      {UpdateResult::ServerAgentCopyFailed, "rvags", CopyOntoDirectory("rvags.so"),
       Here("rv/rvags.so") + " during"},
      {UpdateResult::AgentPageCopyFailed, "agent page", CopyOntoDirectory("htm/ka000012.htm"),
       Here("htm/ka000012.htm") + " during"},
      {UpdateResult::ServerCopyFailed, "rvsv", CopyOntoDirectory("rvsv.so"), Here("rv/rvsv.so") + " during"},
      {UpdateResult::ClientLibraryCopyFailed, "client library", CopyOntoDirectory("dll/kc002345.s64"),
       Here("dll/kc002345.s64") + " during"},
      {UpdateResult::AgentLibraryCopyFailed, "agent library", CopyOntoDirectory("dll/ka000012.s64"),
       Here("dll/ka000012.s64") + " during"},
      {UpdateResult::ServerLibraryCopyFailed, "server library", CopyOntoDirectory("dll/ks003001.s64"),
       Here("dll/ks003001.s64") + " during"},
      // The "dll" sub-directory cannot be made, which leaves its text first;
      // the mismatch must not report it.
      {UpdateResult::ModuleDigestMismatch, "digest",
       [&] {
         const std::string security = ReadFile(published);
         const size_t digestAt =
             security.find(' ', security.find("<p> F C " + test_platform::LetterText() + " 2345 ") + 15) + 1;
         // Swaps 32 characters for 32 others, so the page keeps its length and its fields and only
         // the digest is wrong.
         WriteFile(published,
                   security.substr(0, digestAt) + std::string(32, 'A') + security.substr(digestAt + 32));
         // The security information fetched earlier still holds the true digest, so the altered
         // page has to be loaded through a new configuration.
         Configure();
         return UpdateBf2(
             [](const std::string& rv) { fs::create_directories(rv), WriteFile(rv + "dll", ""); });
       },
       "\"" + Here("kc002345.htm") + "\" does not match the digests"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Set again for each row, so the text of the row before cannot satisfy the check either.
    errorText = kEarlierText;
    EXPECT_EQ(row.drive(), row.result);
    EXPECT_NE(errorText.find(row.fragment), std::string::npos) << errorText;
  }

  // A page that cannot be opened: on Windows one held open without sharing,
  // on Linux one that permissions keep from a user whom they stop.
#ifdef _WIN32
  {
    // Lives until the end of this block, so the file stays locked during the conversion.
    const UnreadableFile locked;
    errorText = kEarlierText;
    EXPECT_EQ(ConvertHtm(locked.path(), work.file("library.so"), errorText), UpdateResult::PageUnreadable);
    EXPECT_NE(errorText.find("Cannot open"), std::string::npos) << errorText;
  }
#else
  // Root may read a file whatever its permission bits say, so the case can only be shown for other
  // users.
  if (geteuid() != 0) {
    // The page exists and is not empty, which rules out PageMissing and PageEmpty and leaves
    // opening it as the step that fails.
    WriteFile(work.file("locked.htm"), "<html><body><p>S1 2 a b c<p>00");
    fs::permissions(work.file("locked.htm"), fs::perms::none);
    errorText = kEarlierText;
    EXPECT_EQ(ConvertHtm(work.file("locked.htm"), work.file("library.so"), errorText),
              UpdateResult::PageUnreadable);
    EXPECT_NE(errorText.find("Cannot open"), std::string::npos) << errorText;
  }
#endif
}

}  // namespace
