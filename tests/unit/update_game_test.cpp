// Module installation end to end: trees written by the mirror publisher from
// the test module libraries, served by the loopback update server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/scratch_sweep.h"
#include "config/session.h"
#include "engine/failure_texts.h"
#include "engine/game_layout.h"
#include "engine/updater.h"
#include "support/game_plan.h"
#include "support/loopback_mirror.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
using namespace test_modules;
using test_platform::Here;

namespace {

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    names.insert(entry.path().filename().string());
  return names;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The game "bf2" on the build's platform and Linux x86.
std::string DefaultManifest() { return StandardMirrorManifest(); }

// What an install leaves, named as the build names it.
const std::set<std::string> kFixedModules = {
    "dll", "htm", Here("rvag.so"), Here("rvags.so"), Here("rvcl.so"), Here("rvcls.so"), Here("rvsv.so")};
const std::set<std::string> kPages = {Here("ka000012.htm"), Here("kc002345.htm"), Here("ks003001.htm"),
                                      "la000012.htm", "lc002345.htm"};
const std::set<std::string> kVersioned = {Here("ka000012.s64"), Here("kc002345.s64"), Here("ks003001.s64")};

class UpdateGameTest : public ::testing::Test, public LoopbackMirror {
 protected:
  UpdateGameTest() {
    Timing t = ShortNetworkTiming();
    t.securityFilePause = t.moduleStepPause = Timing::ms(0);
    timing = std::make_unique<ScopedTiming>(t);
    fs::create_directories(gameDir);
  }

  ~UpdateGameTest() override {
    // Every outcome leaves the temporary directory empty.
    EXPECT_EQ(Names(systemTemp.path()), std::set<std::string>());
  }

  // A fresh configuration from the published tree, with entries of bf2 in the
  // given directories, and the security information fetched.
  void Configure(const std::vector<std::string>& dirs) {
    GlobalConfig& config = session.ReplaceConfig(
        std::make_unique<GlobalConfig>(test_platform::Letter(), test_platform::Os(), work.file("user")));
    ASSERT_EQ(config.Load(Served("rvgame.htm"), errorText), 0) << errorText;
    for (const std::string& dir : dirs)
      config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", dir + test_platform::kSeparator));
    updater = std::make_unique<RVGameUpdater>(session);
    ASSERT_EQ(updater->FetchSecurityInformation(nullptr, errorText), 0) << errorText;
    for (const auto& game : config.configuredGames) game->ReadInstalledVersions(session.Config());
    server.ClearLog();
  }

  ConfiguredGame& Game(int i = 0) { return *session.Config().configuredGames.at(i); }

  int32_t Update(ConfiguredGame& game) {
    texts.clear();
    return updater->UpdateGame(
        game, PlanNow(session.Config(), game),
        [this](int, const std::string& text) {
          if (!text.empty()) texts.push_back(text);
          return !cancel;
        },
        100, errorText);
  }

  // A path below the game's "rv" directory, given as Linux x86-64 names it.
  std::string Rv(const std::string& file = "") const {
    return gameDir + test_platform::kSeparator + Here("rv/" + file);
  }

  bool Requested(const std::string& page) const {
    const auto targets = server.Targets();
    return std::find(targets.begin(), targets.end(), "/downloads/bf2/" + Here(page)) != targets.end();
  }

  void ExpectInstalled(ConfiguredGame& game) {
    EXPECT_EQ(ReadFile(game.path + Here("rv/rvcl.so")), ReadFile(Path(kClient2345)));
    EXPECT_EQ(ReadFile(game.path + Here("rv/rvsv.so")), ReadFile(Path(kServer3001)));
    EXPECT_EQ(game.clientVersion, 2345);
    EXPECT_EQ(game.serverClientVersion, 2345);
    EXPECT_EQ(game.agentVersion, 12);
    EXPECT_EQ(game.serverAgentVersion, 12);
    EXPECT_EQ(game.serverVersion, 3001);
    EXPECT_FALSE(NeedsUpdate(session.Config(), game));
  }

  std::unique_ptr<ScopedTiming> timing;
  std::string gameDir = work.file("game");
  Session session;
  std::unique_ptr<RVGameUpdater> updater;
  std::string errorText;
  std::vector<std::string> texts;
  bool cancel = false;
};

TEST_F(UpdateGameTest, FreshGameGetsModulesPagesAndVersionedCopies) {
  Publish(DefaultManifest());
  Configure({gameDir});
  ASSERT_TRUE(NeedsUpdate(session.Config(), Game()));
  ASSERT_EQ(Update(Game()), 0) << errorText;

  EXPECT_EQ(Names(Rv()), kFixedModules);
  EXPECT_EQ(Names(Rv("htm")), kPages);
  EXPECT_EQ(Names(Rv("dll")), kVersioned);
  EXPECT_EQ(ReadFile(Rv("rvags.so")), ReadFile(Path(kAgent12)));
  EXPECT_EQ(ReadFile(Rv("dll/ks003001.s64")), ReadFile(Path(kServer3001)));
  EXPECT_EQ(ReadFile(Rv("htm/lc002345.htm")), ReadFile(Served("bf2/lc002345.htm")));
  // The reader finds what was installed: the game is up to date, also when
  // read again from disk.
  ExpectInstalled(Game());
  Game().ReadInstalledVersions(session.Config());
  EXPECT_FALSE(NeedsUpdate(session.Config(), Game()));
  EXPECT_FALSE(Requested("ls003001.htm"));  // other platforms' servers are not kept

  const std::vector<std::string> expected = {
      "The client for \"bf2\" is updating", "Downloading " + Here("kc002345.htm"),
      "The agent for \"bf2\" is updating", "Downloading " + Here("ka000012.htm"),
      "The server for \"bf2\" is updating", "Downloading " + Here("ks003001.htm"),
      "The client for \"bf2\" is updating", "Downloading lc002345.htm", "The agent for \"bf2\" is updating",
      "Downloading la000012.htm",
      // Each set's end is told once the game's files are in.
      "Done updating bf2", "Done updating bf2"};
  EXPECT_EQ(texts, expected);
  EXPECT_FLOAT_EQ(updater->progress, 10.0f + 99.0f - 10.0f);
}

TEST_F(UpdateGameTest, SecondEntryIsFilledFromItsTwinWithoutDownload) {
  Publish(DefaultManifest());
  const std::string twinDir = work.file("twin");
  fs::create_directories(twinDir);
  Configure({gameDir, twinDir});
  ASSERT_EQ(Update(Game(0)), 0) << errorText;
  server.ClearLog();

  EXPECT_EQ(
      updater->CopyFromTwin(Game(1), &Game(0), PlanNow(session.Config(), Game(1)), nullptr, 50, errorText),
      0);
  EXPECT_TRUE(server.Targets().empty());
  ExpectInstalled(Game(1));
  EXPECT_EQ(Names(twinDir + "/rv/htm"), kPages);

  const std::string noSuchDir = work.file("gone");
  ConfiguredGame missing("bf2", noSuchDir + test_platform::kSeparator);
  EXPECT_EQ(
      updater->CopyFromTwin(missing, &Game(0), PlanNow(session.Config(), missing), nullptr, 50, errorText),
      UpdateResult::GamePathMissing);
  EXPECT_EQ(errorText, GamePathMissingText(noSuchDir + test_platform::kSeparator));
  EXPECT_EQ(
      updater->CopyFromTwin(Game(1), nullptr, PlanNow(session.Config(), Game(1)), nullptr, 50, errorText),
      UpdateResult::GameNotSupported);
  EXPECT_EQ(errorText, NoLongerSupportedText("bf2"));
}

// What the up-to-date entry holds is copied only where it is what the
// security information publishes; the rest is left for the download.
TEST_F(UpdateGameTest, TwinFilesAreCopiedOnlyWhenTheyHoldThePublishedSet) {
  Publish(DefaultManifest());
  const std::string twinDir = work.file("twin");
  const std::string sep(1, test_platform::kSeparator);
  struct Case {
    const char* name;
    std::string file;  // below the game directory, changed in the source
    std::string content;
  };
  const Case cases[] = {
      {"a module of another version", Here("rv/rvcl.so"), ReadFile(Path(kClient2346))},
      {"a server copy of another version", Here("rv/rvags.so"), ReadFile(Path(kAgent13))},
      {"a page of another module", "rv/htm/lc002345.htm", ReadFile(Served("bf2/" + Here("kc002345.htm")))},
      {"a page that is no page", Here("rv/htm/ks003001.htm"), "<html><body><p>S1 2 a b c<p>78DA00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(gameDir);
    fs::remove_all(twinDir);
    fs::create_directories(gameDir);
    fs::create_directories(twinDir);
    Configure({gameDir, twinDir});
    ASSERT_EQ(Update(Game(0)), 0) << errorText;
    WriteFile(gameDir + sep + c.file, c.content);

    EXPECT_EQ(
        updater->CopyFromTwin(Game(1), &Game(0), PlanNow(session.Config(), Game(1)), nullptr, 50, errorText),
        0);
    EXPECT_FALSE(fs::exists(twinDir + sep + c.file));
    // What holds the published set came over.
    EXPECT_EQ(ReadFile(twinDir + sep + Here("rv/rvsv.so")), ReadFile(Path(kServer3001)));
    EXPECT_EQ(ReadFile(twinDir + sep + "rv/htm/la000012.htm"), ReadFile(Served("bf2/la000012.htm")));
    EXPECT_TRUE(NeedsUpdate(session.Config(), Game(1)));
  }
}

TEST_F(UpdateGameTest, PageMissingOnTheServers) {
  Publish(DefaultManifest());
  const std::string keptPage = ReadFile(Served("bf2/" + Here("kc002345.htm")));
  fs::remove(Served("bf2/" + Here("kc002345.htm")));

  // Without a kept page there is nothing to install: the text names the page
  // that its server did not have, whether it answered 404 or 302.
  const std::string url = server.Url("downloads/bf2/" + Here("kc002345.htm"));
  for (const char* answer : {"status=404", "status=302"}) {
    SCOPED_TRACE(answer);
    server.Script("downloads/bf2/" + Here("kc002345.htm"), answer);
    server.Script("downloads/bf2/" + Here("kc002345.htm") + ".zip", answer);
    Configure({gameDir});
    EXPECT_EQ(Update(Game()), UpdateResult::FileMissing);
    EXPECT_TRUE(Requested("kc002345.htm"));
    EXPECT_EQ(errorText, MissingFileText(url));
    EXPECT_EQ(Names(Rv()), (std::set<std::string>{"dll", "htm"}));
  }
  server.ClearScripts();

  // A kept page that holds the published library serves instead.
  WriteFile(Rv("htm/kc002345.htm"), keptPage);
  Configure({gameDir});
  EXPECT_EQ(Update(Game()), 0) << errorText;
  ExpectInstalled(Game());
}

TEST_F(UpdateGameTest, KeptPageIsTrustedOnlyWhenItConvertsToThePublishedLibrary) {
  Publish(DefaultManifest());
  struct Case {
    const char* name;
    std::string kept;
    bool downloaded;
  };
  const Case cases[] = {
      {"matching kept page", ReadFile(Served("bf2/" + Here("kc002345.htm"))), false},
      {"kept page of another build", ReadFile(Served("bf2/lc002345.htm")), true},
      {"damaged kept page", "<html><body><p>S1 2 a b c<p>78DA00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Rv());
    fs::create_directories(Rv("htm"));
    WriteFile(Rv("htm/kc002345.htm"), c.kept);
    Configure({gameDir});
    ASSERT_EQ(Update(Game()), 0) << errorText;
    EXPECT_EQ(Requested("kc002345.htm"), c.downloaded);
    EXPECT_EQ(ReadFile(Rv("htm/kc002345.htm")), ReadFile(Served("bf2/" + Here("kc002345.htm"))));
    ExpectInstalled(Game());
  }
}

TEST_F(UpdateGameTest, DigestMismatchInstallsNothing) {
  Publish(DefaultManifest());
  const std::string security = ReadFile(Served("bf2/rvsecsv.htm"));
  // "<p> F C K 2345 <number> <digest> <tail digest>" (the build's letter)
  const size_t line = security.find("<p> F C " + test_platform::LetterText() + " 2345 ");
  const size_t digestAt = security.find(' ', line + 15) + 1;
  const std::string whole = security.substr(digestAt, 32), tail = security.substr(digestAt + 33, 32);
  const std::string other(32, 'A');
  for (const std::string& changed : {whole, tail}) {
    SCOPED_TRACE(changed == whole ? "whole digest" : "tail digest");
    WriteFile(Served("bf2/rvsecsv.htm"), Replaced(security, changed, other));
    Configure({gameDir});
    EXPECT_EQ(Update(Game()), UpdateResult::ModuleDigestMismatch);
    EXPECT_NE(errorText.find("\"" + Here("kc002345.htm") + "\" does not match the digests"),
              std::string::npos)
        << errorText;
    EXPECT_EQ(Names(Rv()), (std::set<std::string>{"dll", "htm"}));
    EXPECT_TRUE(Names(Rv("dll")).empty());
    EXPECT_TRUE(Names(Rv("htm")).empty());
  }
}

TEST_F(UpdateGameTest, NotYetSupportedPage) {
  const std::string own = test_platform::LetterText();
  Publish(Replaced(DefaultManifest(), "module bf2 " + own + " C 2345 " + Path(kClient2345),
                   "unsupported bf2 " + own + " C 2345"));
  Configure({gameDir});
  EXPECT_EQ(Update(Game()), UpdateResult::GameNotSupported);
  EXPECT_EQ(errorText.rfind("ERROR: Could not convert ", 0), 0u);
  EXPECT_EQ(errorText.substr(errorText.find(" to ")),
            " to " + Rv("dll/kc002345.s64") + ".  This platform is not yet supported.");
}

// A directory that is not there (a drive not mounted) is not made: the game
// fails with its own result before any page is fetched for it.
TEST_F(UpdateGameTest, MissingGameDirectoryFailsBeforeAnyDownload) {
  Publish(DefaultManifest());
  Configure({gameDir});
  fs::remove_all(gameDir);
  EXPECT_EQ(Update(Game()), UpdateResult::GamePathMissing);
  EXPECT_EQ(errorText, GamePathMissingText(gameDir + test_platform::kSeparator));
  EXPECT_EQ(server.Targets(), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(gameDir));
}

TEST_F(UpdateGameTest, FilesAreReplacedByRenameAndFailuresLeaveNothingBehind) {
  Publish(DefaultManifest());
  // The old module keeps its own file: it is replaced, never rewritten.
  fs::create_directories(Rv("dll"));
  WriteFile(work.file("old.so"), "previous module");
  fs::create_hard_link(work.file("old.so"), Rv("rvcl.so"));
  // A directory where the versioned client copy belongs makes that copy fail.
  fs::create_directories(Rv("dll/kc002345.s64"));
  Configure({gameDir});
  EXPECT_EQ(Update(Game()), UpdateResult::ClientLibraryCopyFailed);
  EXPECT_EQ(errorText.rfind("ERROR: Could not copy ", 0), 0u) << errorText;
  EXPECT_EQ(errorText.substr(errorText.find(" to ")),
            " to " + Rv("dll/kc002345.s64") + " during HTM conversion.");
  // Nothing of the game changed: its old client is back in place, nothing
  // was staged or set aside for good.
  EXPECT_EQ(ReadFile(work.file("old.so")), "previous module");
  EXPECT_EQ(ReadFile(Rv("rvcl.so")), "previous module");
  EXPECT_EQ(Names(Rv("dll")), std::set<std::string>{Here("kc002345.s64")});
  EXPECT_EQ(Names(Rv()), (std::set<std::string>{"dll", "htm", Here("rvcl.so")}));
  EXPECT_TRUE(Names(Rv("htm")).empty());

  // Cancel during a page download.
  fs::remove_all(Rv("dll/kc002345.s64"));
  cancel = true;
  Configure({gameDir});
  EXPECT_EQ(Update(Game()), UpdateResult::Canceled);
}

// While a run works, its temporary files (the page and the library being
// checked) are in one directory that the run made for itself, which only this
// user can enter: no other user can plant or swap a file between the check
// and the installation. The directory is gone afterwards (the fixture checks).
TEST_F(UpdateGameTest, TemporaryFilesLiveInTheRunsOwnDirectory) {
  Publish(DefaultManifest());
  Configure({gameDir});
  int looked = 0;
  const int32_t result = updater->UpdateGame(
      Game(), PlanNow(session.Config(), Game()),
      [&](int, const std::string&) {
        const std::set<std::string> names = Names(systemTemp.path());
        EXPECT_EQ(names.size(), 1u);
        for (const std::string& name : names) {
          const fs::path directory = fs::path(systemTemp.path()) / name;
          EXPECT_TRUE(IsTemporaryScratchName(name)) << name;
          EXPECT_EQ(fs::symlink_status(directory).type(), fs::file_type::directory) << name;
#ifndef _WIN32
          EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all) << name;
#endif
        }
        ++looked;
        return true;
      },
      100, errorText);
  ASSERT_EQ(result, 0) << errorText;
  EXPECT_GT(looked, 0);
  ExpectInstalled(Game());
}

// The run's own temporary directory is made only where no other user can
// move it away and put one of theirs in its place: a shared temporary
// directory must be sticky, and its owner this user or the administrator.
#ifndef _WIN32
TEST_F(UpdateGameTest, TheTemporaryDirectoryMustKeepOtherUsersOut) {
  struct Case {
    const char* what;
    fs::perms mode;
    bool otherOwner;
    bool works;
  };
  const Case cases[] = {
      {"private", fs::perms(0700), false, true},
      {"shared and sticky", fs::perms(01777), false, true},
      {"shared, not sticky", fs::perms(0777), false, false},
      {"group-writable, not sticky", fs::perms(0770), false, false},
      {"another user's, sticky", fs::perms(01777), true, false},
  };
  Publish(DefaultManifest());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(gameDir);
    fs::create_directories(gameDir);
    fs::permissions(systemTemp.path(), fs::perms(0700));
    Configure({gameDir});
    fs::permissions(systemTemp.path(), c.mode);
    if (c.otherOwner && (geteuid() != 0 || chown(systemTemp.path().c_str(), 65534, 65534) != 0)) continue;
    EXPECT_EQ(Update(Game()), c.works ? UpdateResult::Ok : UpdateResult::TransferFailed) << errorText;
    EXPECT_EQ(FileExists(Rv("rvcl.so")), c.works);
    if (c.otherOwner) {
      ASSERT_EQ(chown(systemTemp.path().c_str(), geteuid(), getegid()), 0);
    }
  }
  fs::permissions(systemTemp.path(), fs::perms(0700));
}
#endif

// Links need privileges on Windows; on Linux a game's "rv" directory may hold
// one, and its target may be anybody's file.
#ifndef _WIN32
TEST_F(UpdateGameTest, LinksInTheGameAreReplacedNeverFollowed) {
  Publish(DefaultManifest());
  fs::create_directories(Rv());
  const std::string outside = work.file("outside.so");
  WriteFile(outside, "not the game's");
  const fs::perms ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
  fs::permissions(outside, ownerOnly);
  fs::create_symlink(outside, Rv("rvcl.so"));
  Configure({gameDir});
  ASSERT_EQ(Update(Game()), 0) << errorText;
  EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all, ownerOnly);
  EXPECT_EQ(ReadFile(outside), "not the game's");
  EXPECT_FALSE(fs::is_symlink(Rv("rvcl.so")));
  ExpectInstalled(Game());
}
#endif

#ifndef _WIN32  // links need privileges on Windows
// Whoever can write the game directory could put a link where the module
// directories belong and so send the installation anywhere the updater may
// write: each is refused with its directory's failure, and nothing is written
// through it.
TEST_F(UpdateGameTest, LinksAtTheModuleDirectoriesAreRefused) {
  struct Case {
    std::string link;  // below "rv/", or "" for "rv" itself
    int32_t result;
  };
  const Case cases[] = {{"", UpdateResult::ModuleDirFailed},
                        {"htm", UpdateResult::PageDirFailed},
                        {"dll", UpdateResult::LibraryDirFailed}};
  Publish(DefaultManifest());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(gameDir);
    fs::create_directories(gameDir);
    const std::string elsewhere = work.file("elsewhere");
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    const std::string link = c.link.empty() ? Rv().substr(0, Rv().size() - 1) : Rv(c.link);
    if (!c.link.empty()) fs::create_directories(Rv());
    fs::create_directory_symlink(elsewhere, link);
    Configure({gameDir});
    EXPECT_EQ(Update(Game()), c.result);
    EXPECT_EQ(errorText, LinkedDirectoryText(link + test_platform::kSeparator));
    EXPECT_EQ(Names(elsewhere), std::set<std::string>());
    EXPECT_TRUE(fs::is_symlink(link));
  }
}
#endif

// A replaced module keeps the mode its owner gave the one before, never a
// wider one (set-id bits belonged to the old file's owner and go), also over
// a second update; a first install gets what the umask leaves. A read-only
// module is replaced all the same: the rename needs no write permission.
#ifndef _WIN32
TEST_F(UpdateGameTest, ReplacedModulesKeepTheirModeAndNeverWiden) {
  struct Case {
    fs::perms before;  // none: no module there yet
    fs::perms after;
  };
  const Case cases[] = {
      {fs::perms::none, fs::perms(0644)},  {fs::perms(0640), fs::perms(0640)},
      {fs::perms(0444), fs::perms(0444)},  {fs::perms(0600), fs::perms(0600)},
      {fs::perms(04755), fs::perms(0755)}, {fs::perms(0664), fs::perms(0664)},
  };
  const mode_t mask = umask(022);
  Publish(DefaultManifest());
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.before));
    fs::remove_all(gameDir);
    fs::create_directories(Rv());
    if (c.before != fs::perms::none) {
      WriteFile(Rv("rvcl.so"), "an older module");
      fs::permissions(Rv("rvcl.so"), c.before);
    }
    Configure({gameDir});
    ASSERT_EQ(Update(Game()), 0) << errorText;
    ExpectInstalled(Game());
    EXPECT_EQ(fs::status(Rv("rvcl.so")).permissions() & fs::perms::mask, c.after);
    // The next replacement copies that mode again.
    WriteFile(Rv("rvcl.so.new"), "another older module");
    fs::rename(Rv("rvcl.so.new"), Rv("rvcl.so"));  // a new file: the umask's mode
    fs::permissions(Rv("rvcl.so"), c.after);
    Configure({gameDir});
    ASSERT_EQ(Update(Game()), 0) << errorText;
    EXPECT_EQ(fs::status(Rv("rvcl.so")).permissions() & fs::perms::mask, c.after);
  }
  umask(mask);
}
#endif

// On Windows 6 and later the games load the per-user copies of the modules:
// one that cannot be made fails the section like a copy into the game.
#ifdef _WIN32
TEST_F(UpdateGameTest, AFailedPerUserCopyFailsTheSection) {
  Publish(DefaultManifest());
  Configure({gameDir});
  const std::string copy = PerUserModulePath(session.Config().GetGameDataDir("bf2"), "rvcl.", "dll");
  fs::create_directories(copy);  // a directory where the copy belongs
  EXPECT_EQ(Update(Game()), UpdateResult::ClientCopyFailed);
  // The copy is made from the checked library, not from the game's file.
  const std::string end = " to " + copy + " during HTM conversion.";
  EXPECT_EQ(errorText.rfind("ERROR: Could not copy ", 0), 0u) << errorText;
  ASSERT_GE(errorText.size(), end.size()) << errorText;
  EXPECT_EQ(errorText.substr(errorText.size() - end.size()), end) << errorText;
}
#endif

TEST(GameLayout, FixedModuleExtensionAndPerUserStore) {
  struct Case {
    PlatformLetter build;
    const char* family;
    PlatformLetter set;
    const char* extension;
  };
  const Case cases[] = {
      {'K', "Unix", 'K', "so"},  // the reader loads the system's extension
      {'K', "Unix", 'L', "so"},     {'L', "Unix", 'L', "so"},  {'W', "Windows", 'W', "dll"},
      {'W', "Windows", 'V', "d64"}, {'K', "Unix", 'M', "mac"},
  };
  for (const Case& c : cases) {
    const GlobalConfig config(c.build, OsIdentity{c.family, 0, 6, 1}, "/nowhere");
    LatestModuleSet set(c.set);
    set.libraryExtension = LibraryExtensionForLetter(c.set);
    EXPECT_EQ(FixedModuleExtension(config, set), c.extension) << c.build << " " << c.set;
  }

  const std::string user = "C:\\Users\\p\\AppData\\Local\\Ravelor";
  const std::string data = GameDataDirFor(user, "bf2");
  const std::vector<std::string> dirs = {user, user + "\\BF2", user + "\\BF2\\rv", user + "\\BF2\\rv\\htm",
                                         user + "\\BF2\\rv\\dll"};
  EXPECT_EQ(PerUserDirectories(user, data), dirs);
  EXPECT_EQ(PerUserDirectories(user, GameDataDirFor(user, "..")), std::vector<std::string>{user});
  EXPECT_EQ(PerUserModulePath(data, "rvcls.", "dll"), user + "\\BF2\\rv\\rvcls.dll");
}

}  // namespace
