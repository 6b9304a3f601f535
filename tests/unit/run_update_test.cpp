// Whole update runs against the loopback update server with trees written by
// the publisher from the test build's module libraries.
#include <algorithm>
#include <filesystem>

#include "engine/failure_texts.h"
#include "support/game_plan.h"
#include "support/mirror_run.h"

namespace fs = std::filesystem;
using namespace test_modules;
using test_platform::Here;

namespace {

class RunUpdateTest : public MirrorRunTest {
 public:
  void ExpectInstalled(const std::string& gamePath) {
    EXPECT_EQ(ReadFile(gamePath + Here("rv/rvcl.so")), ReadFile(Path(kClient2345)));
    EXPECT_EQ(ReadFile(gamePath + Here("rv/rvags.so")), ReadFile(Path(kAgent12)));
    EXPECT_EQ(ReadFile(gamePath + Here("rv/rvsv.so")), ReadFile(Path(kServer3001)));
  }
  bool AnyDoneText() const {
    for (const std::string& text : Texts())
      if (text.rfind("Done updating ", 0) == 0) return true;
    return false;
  }
};

TEST_F(RunUpdateTest, NothingConfiguredFetchesEverythingAndHasNothingToUpdate) {
  Publish(GameManifest("bf2", "Battlefield 2"));
  EXPECT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;
  EXPECT_TRUE(Requested("downloads/rvgame.htm"));
  EXPECT_EQ(ReadFile("rvgame.htm"), ReadFile(Served("rvgame.htm")));
  EXPECT_TRUE(Config().globalConfigFetched);
  EXPECT_TRUE(Config().securityInfoFetched);
  EXPECT_TRUE(Config().IsKnownGame("bf2"));
}

TEST_F(RunUpdateTest, OneGameIsUpdatedAndProgressEndsAt100) {
  Publish(GameManifest("bf2", "Battlefield 2"));
  const std::string game = Configure("bf2", "game");
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  ExpectInstalled(game);
  EXPECT_FALSE(NeedsUpdate(Config(), *Config().configuredGames[0]));
  EXPECT_EQ(progress, 100.0f);
  ASSERT_FALSE(reports.empty());
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first) << i;
  // The last text shown; after it only the check at the end of the game's
  // wait (an empty text leaves the shown one).
  const auto last =
      std::find_if(reports.rbegin(), reports.rend(), [](const auto& r) { return !r.second.empty(); });
  ASSERT_NE(last, reports.rend());
  EXPECT_EQ(*last, std::make_pair(99, std::string("Done updating bf2")));
  EXPECT_EQ(reports.back().first, 99);
  EXPECT_TRUE(errorText.empty()) << errorText;

  // A new process finds the game up to date: 2, and no game reported done.
  NewProcess();
  Configure("bf2", "game");
  server.ClearLog();
  EXPECT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;
  EXPECT_FALSE(AnyDoneText());
  EXPECT_EQ(PageRequests(), 0);
}

TEST_F(RunUpdateTest, WaitsOfARunAreTheRealOnes) {
  Publish(GameManifest("bf2", "Battlefield 2") + GameManifest("bfv", "Battlefield Vietnam"));
  Configure("bf2", "one");
  Configure("bfv", "two");
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  // 1 s after each game's security information, before each of its three
  // modules, and after each game updated.
  const std::vector<long long> expected = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
  EXPECT_EQ(waits, expected);
}

// A Cancel pressed while the run waits is answered right after the wait: the
// run ends there as canceled, whatever the step after the wait would have
// done (a kept page, say, that needs no download to be seen at).
TEST_F(RunUpdateTest, CancelDuringAWaitEndsTheRunAfterIt) {
  Publish(GameManifest("bf2", "Battlefield 2"));
  struct Case {
    const char* name;
    size_t wait;       // canceled during this wait of the run (from 0)
    int pageRequests;  // pages fetched before
    bool clientInstalled;
    bool serverInstalled;
  };
  const Case cases[] = {
      {"after the security information", 0, 0, false, false},
      {"before the client module", 1, 0, false, false},
      // A game canceled part-way keeps what it had: nothing of it is in.
      {"before the server module", 3, 2, false, false},
      {"after the game", 4, 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewProcess();
    const std::string game = Configure("bf2", c.name);
    server.ClearLog();
    waits.clear();
    cancel = false;
    duringWait = [&](Timing::ms) { cancel = cancel || waits.size() == c.wait + 1; };
    EXPECT_EQ(Run(), UpdateResult::Canceled);
    duringWait = nullptr;
    EXPECT_EQ(errorText, "Update canceled.");
    // Each wait is as long as ever, and nothing is waited for after it.
    EXPECT_EQ(waits, std::vector<long long>(c.wait + 1, 1000));
    EXPECT_EQ(PageRequests(), c.pageRequests);
    EXPECT_EQ(fs::exists(game + Here("rv/rvcl.so")), c.clientInstalled);
    EXPECT_EQ(fs::exists(game + Here("rv/rvsv.so")), c.serverInstalled);
  }
  EXPECT_EQ(Names(systemTemp.path()), std::set<std::string>());
}

TEST_F(RunUpdateTest, OutdatedEntryIsFilledFromItsUpToDateTwin) {
  Publish(GameManifest("bf2", "Battlefield 2"));
  const std::string first = Configure("bf2", "first");
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;

  NewProcess();
  Configure("bf2", "first");
  const std::string second = Configure("bf2", "second");
  server.ClearLog();
  ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
  EXPECT_EQ(PageRequests(), 0);
  ExpectInstalled(second);
  const std::vector<std::string> done = {"Downloading rvgame.htm", "Downloading rvsecsv.htm",
                                         "Done updating bf2", "Done updating bf2"};
  EXPECT_EQ(Texts(), done);
  EXPECT_EQ(progress, 100.0f);
}

// A module file that a running program holds (Windows cannot move it)
// defers its game, whether the set is fetched or copied from a twin entry:
// the game keeps its whole old set, the text names the file, the run goes on
// with the other games and ends as one that skipped a game, and the next run
// finishes the deferred one.
TEST_F(RunUpdateTest, AModuleInUseDefersItsGameAndTheNextRunFinishesIt) {
  Publish(GameManifest("bf2", "Battlefield 2") + GameManifest("bfv", "Battlefield Vietnam"));
  struct Case {
    const char* name;
    bool fromTwin;  // an up-to-date entry of the game is there to copy from
  };
  const Case cases[] = {{"fetched", false}, {"copied from a twin", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = std::string(c.fromTwin ? "twin-" : "fetched-");
    NewProcess();
    std::string twin;
    if (c.fromTwin) {
      twin = Configure("bf2", dir + "twin");
      ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
      NewProcess();
      Configure("bf2", dir + "twin");
    }
    const std::string held = Configure("bf2", dir + "held");
    const std::string other = Configure("bfv", dir + "other");
    const std::string client = held + Here("rv/rvcl.so");
    fileInUse = [&client](const std::string& path) { return path == client; };
    server.ClearLog();
    ASSERT_EQ(Run(), UpdateResult::GamesSkipped) << errorText;
    // Copied from its twin, the deferred game fetched nothing.
    if (c.fromTwin) {
      EXPECT_EQ(PageRequests(), 3);
    }
    EXPECT_EQ(errorText, "The game \"bf2\" in " + held +
                             " was deferred to the next update, keeping its modules: ERROR: " +
                             (c.fromTwin ? "Could not copy " : " Could not copy ") + held +
                             Here("rv/staging/rvcl.so") + " to " + client +
                             (c.fromTwin ? ".  " : " during HTM conversion.  ") + FileInUseText(client))
        << errorText;
    ASSERT_EQ(skippedGames.size(), 1u);
    EXPECT_EQ(skippedGames[0].result, UpdateResult::ModuleInUse);
    EXPECT_TRUE(skippedGames[0].Deferred());
    EXPECT_FALSE(skippedGames[0].Failed());
    EXPECT_EQ(progress, 100.0f);
    // Nothing of the deferred game changed, and nothing of it is staged.
    for (const char* name : {"rv/rvcl.so", "rv/rvcls.so", "rv/rvag.so", "rv/rvsv.so"})
      EXPECT_FALSE(fs::exists(held + Here(name))) << name;
    EXPECT_FALSE(fs::exists(held + Here("rv/staging")));
    EXPECT_FALSE(fs::exists(held + Here("rv/install.journal")));
    ExpectInstalled(other);

    fileInUse = nullptr;
    ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
    ExpectInstalled(held);
    EXPECT_TRUE(skippedGames.empty());
  }
}

TEST_F(RunUpdateTest, SkippedGamesDoNotStopTheRun) {
  const std::string own = test_platform::LetterText();
  Publish(GameManifest("bf2", "Battlefield 2") + GameManifest("old", "Dropped Game") +
          "game nys \"Not Yet Supported\" " + own + "\nunsupported nys " + own + " C 2345\n" + "module nys " +
          own + " A 12 " + Path(kAgent12) + "\n");
  // "old" disappears from the global configuration; its security file stays.
  const std::string config = ReadFile(Served("rvgame.htm"));
  std::string kept;
  for (size_t at = 0, end; at < config.size(); at = end + 1) {
    end = config.find('\n', at);
    const std::string line = config.substr(at, end - at);
    if (line.find(" old") == std::string::npos) kept += line + "\n";
  }
  WriteFile(Served("rvgame.htm"), kept);

  const std::string dropped = Configure("old", "dropped");
  const std::string notYet = Configure("nys", "notyet");
  const std::string game = Configure("bf2", "game");
  // The run goes on past the skipped game, but does not end as a run that
  // updated every game: its text names the game skipped and why.
  ASSERT_EQ(Run(), UpdateResult::GamesSkipped) << errorText;
  EXPECT_FALSE(fs::exists(dropped + "rv"));
  EXPECT_FALSE(fs::exists(notYet + Here("rv/rvcl.so")));
  ExpectInstalled(game);
  EXPECT_TRUE(Reported("Done updating old"));
  EXPECT_EQ(progress, 100.0f);
  EXPECT_EQ(errorText.rfind("The game \"nys\" in " + notYet + " was skipped: ERROR: Could not convert ", 0),
            0u)
      << errorText;
  EXPECT_EQ(errorText.substr(errorText.size() - 38), ".  This platform is not yet supported.") << errorText;
  EXPECT_EQ(errorText.find('\n'), std::string::npos) << errorText;
}

TEST_F(RunUpdateTest, FailuresEndTheRunWithTheirResultAndText) {
  struct Case {
    const char* name;
    std::function<void(RunUpdateTest&)> breakMirror;
    int32_t result;
    std::string textPart;
  };
  const Case cases[] = {
      {"rvgame.htm missing", [](RunUpdateTest& t) { fs::remove(t.Served("rvgame.htm")); },
       UpdateResult::FileMissing, "downloads/rvgame.htm\" is missing"},
      {"bad header",
       [](RunUpdateTest& t) { WriteFile(t.Served("rvgame.htm"), "<html>\n<p> game bf2 \"B\"\n"); },
       UpdateResult::ConfigCorrupted, "First line is \"<html>\"."},
      {"too many updates", [](RunUpdateTest& t) { t.server.Script("downloads/rvgame.htm", "status=505"); },
       UpdateResult::TooManyUpdates, "too many updates"},
      {"security information missing", [](RunUpdateTest& t) { fs::remove(t.Served("bf2/rvsecsv.htm")); },
       UpdateResult::FileMissing, "bf2/rvsecsv.htm\" is missing"},
      {"module digest mismatch",
       [](RunUpdateTest& t) {
         std::string security = ReadFile(t.Served("bf2/rvsecsv.htm"));
         const size_t line = security.find("<p> F C " + test_platform::LetterText() + " 2345 ");
         const size_t digest = security.find(' ', line + 15) + 1;
         security.replace(digest, 32, std::string(32, 'A'));
         WriteFile(t.Served("bf2/rvsecsv.htm"), security);
       },
       UpdateResult::ModuleDigestMismatch, "\"" + Here("kc002345.htm") + "\" does not match the digests"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearScripts();
    Publish(GameManifest("bf2", "Battlefield 2"));
    c.breakMirror(*this);
    fs::remove("rvgame.htm");
    NewProcess();
    const std::string game = Configure("bf2", "game-" + std::to_string(&c - cases));
    errorText = "stale text";
    EXPECT_EQ(Run(), c.result);
    EXPECT_NE(errorText.find(c.textPart), std::string::npos) << errorText;
    // Nothing of the game was installed.
    EXPECT_FALSE(fs::exists(game + Here("rv/rvcl.so")));
    EXPECT_FALSE(Reported("Done updating bf2"));
  }
}

TEST_F(RunUpdateTest, GlobalConfigIsFetchedOncePerProcessWhileTheFileExists) {
  Publish(GameManifest("bf2", "Battlefield 2"));
  ASSERT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;

  server.ClearLog();
  ASSERT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;
  EXPECT_TRUE(Requested(""));  // the servers are probed on every run
  EXPECT_FALSE(Requested("downloads/rvgame.htm"));
  EXPECT_FALSE(Requested("downloads/bf2/rvsecsv.htm"));

  fs::remove("rvgame.htm");
  server.ClearLog();
  ASSERT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;
  EXPECT_TRUE(Requested("downloads/rvgame.htm"));
  EXPECT_TRUE(fs::exists("rvgame.htm"));

  // A file present but not fetched by this process is fetched again.
  NewProcess();
  server.ClearLog();
  ASSERT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;
  EXPECT_TRUE(Requested("downloads/rvgame.htm"));
}

TEST_F(RunUpdateTest, GamesListedAgainstADamagedConfigurationAreUpdatedByTheRunThatFetchesIt) {
  Publish(GameManifest("bf2", "Battlefield 2"));
  const std::string game = work.file("game") + test_platform::kSeparator;
  fs::create_directories(game);
  WriteFile("rvuser.htm", "<p> game bf2 " + game + "\n");
  // Start-up as the program does it: the configuration on disk, then the
  // list read against it.
  auto startUp = [this](const std::string& damaged) {
    GlobalConfig& config = NewProcess();
    WriteFile("rvgame.htm", damaged);
    std::string ignored;
    config.Load("rvgame.htm", ignored);
    config.LoadUserGameList("rvuser.htm");
    EXPECT_TRUE(config.configuredGames.empty());
  };
  const std::pair<const char*, std::string> damages[] = {
      {"garbage", "\x89PNG\r\n\x1a\n not a configuration"},
      {"a zero byte inside", ReadFile(Served("rvgame.htm")).insert(4, 1, '\0')},
      {"empty", ""},
  };
  for (const auto& [what, damaged] : damages) {
    SCOPED_TRACE(what);
    fs::remove_all(game);
    fs::create_directories(game);
    startUp(damaged);
    ASSERT_EQ(Run(), UpdateResult::Ok) << errorText;
    ExpectInstalled(game);
    EXPECT_EQ(ReadFile("rvgame.htm"), ReadFile(Served("rvgame.htm")));
    EXPECT_TRUE(Reported("Done updating bf2"));
    const auto& games = Config().configuredGames;
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]->path, game);
    EXPECT_TRUE(Config().keptUserLines.empty());

    // The entry made from the line is read as installed: a game already up
    // to date is not fetched again.
    startUp(damaged);
    server.ClearLog();
    EXPECT_EQ(Run(), UpdateResult::NothingToUpdate) << errorText;
    EXPECT_EQ(PageRequests(), 0);
  }
}

TEST_F(RunUpdateTest, CancelDuringAModuleDownloadKeepsTheGameAsItWas) {
  Publish(GameManifest("bf2", "Battlefield 2") + GameManifest("bfv", "Battlefield Vietnam"));
  const std::string first = Configure("bf2", "first");
  const std::string second = Configure("bfv", "second");
  int calls = 0;
  RVGameUpdater updater(session);
  updater.SetProgress(0);
  const int32_t result = updater.RunUpdate(
      [&](int, const std::string& text) {
        if (text == "Downloading " + Here("ka000012.htm")) ++calls;
        // The second game's agent page: cancel in the middle of its body.
        return !(calls == 2 && text.empty());
      },
      errorText);
  EXPECT_EQ(result, UpdateResult::Canceled);
  EXPECT_EQ(errorText, "Update canceled.");
  ExpectInstalled(first);
  // The game being installed keeps what it had: neither its client, fetched
  // before the cancel, nor the canceled agent went in, and nothing is staged.
  EXPECT_FALSE(fs::exists(second + Here("rv/rvcl.so")));
  EXPECT_FALSE(fs::exists(second + Here("rv/rvag.so")));
  EXPECT_EQ(Names(second + "rv"), (std::set<std::string>{"dll", "htm"}));
  EXPECT_EQ(Names(systemTemp.path()), std::set<std::string>());
}

}  // namespace
