// The check against the loopback mirror: what an update would change, read
// from the same fetches a run makes, with every game's files left as they
// were and nothing installed.
#include <filesystem>
#include <map>

#include "logic/check_logic.h"
#include "logic/startup_logic.h"
#include "support/mirror_run.h"

namespace fs = std::filesystem;
using namespace test_modules;
using test_platform::LetterText;

namespace {

using Tree = std::map<std::string, std::string>;

// InstalledGame brings one game up to date, a test then publishes something else, and Check looks
// at it from a new process. Taking Snapshot before and after Check proves that the check left the
// files alone, so the first one must come after all publishing and configuring.
class CheckUpdatesTest : public MirrorRunTest {
 public:
  // Every file below the work directory but the program's own ("rvgame.htm",
  // which a check fetches as a run would, and the user's data directory,
  // where reading modules is remembered), with its bytes.
  Tree Snapshot() const {
    // Keys are relative paths held in sorted order, so two snapshots compare equal whatever order
    // the directory iterator visits the entries in.
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
      const std::string relative = fs::relative(entry.path(), work.path()).generic_string();
      // The rfind call with position 0 is a prefix test: it drops "user" and whatever lies below
      // it. The saved list "rvuser.htm" starts differently, so a change to it would still show.
      if (relative == "rvgame.htm" || relative.rfind("user", 0) == 0) continue;
      // A directory gets a marker instead of bytes, so even an empty one left behind by a check
      // makes the snapshots differ.
      tree[relative] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<directory>";
    }
    return tree;
  }

  // A check in a new process, with the entries given configured again.
  UpdateCheck Check(const std::vector<std::pair<std::string, std::string>>& entries) {
    NewProcess();
    for (const auto& [abbreviation, dir] : entries) Configure(abbreviation, dir);
    // Cleared after the configuring and just before the check, so that later questions about
    // requests concern this check and not the run that installed the game.
    server.ClearLog();
    RVGameUpdater updater(session);
    updater.SetProgress(0);
    return updater.CheckForUpdates(nullptr);
  }

  // bf2 with the given client module; agent 12 and server 3001.
  std::string Manifest(const char* client, int clientVersion) const {
    // Just the client's version and path vary between calls. Publishing the manifest again with
    // 2346 therefore leaves agent 12 and server 3001 current.
    const std::string own = LetterText();
    return "game bf2 \"Battlefield 2\" " + own + "\n" + "module bf2 " + own + " C " +
           std::to_string(clientVersion) + " " + Path(client) + "\n" + "module bf2 " + own + " A 12 " +
           Path(kAgent12) + "\n" + "module bf2 " + own + " S 3001 " + Path(kServer3001) + "\n";
  }

  // Publishes bf2 and installs it into work/game; returns the game's path.
  std::string InstalledGame() {
    Publish(Manifest(kClient2345, 2345));
    const std::string game = Configure("bf2", "game");
    // This has to be EXPECT_EQ: a fatal assertion returns without a value, which does not compile
    // in a function that returns a string.
    EXPECT_EQ(Run(), UpdateResult::Ok) << errorText;
    WriteFile("rvuser.htm", "<p> game bf2 " + game + "\n");
    return game;
  }
};

TEST_F(CheckUpdatesTest, UpToDateGameHasNothingWaiting) {
  const std::string game = InstalledGame();
  const Tree before = Snapshot();
  const UpdateCheck check = Check({{"bf2", "game"}});
  ASSERT_EQ(check.result, UpdateResult::Ok) << check.errorText;
  EXPECT_FALSE(check.SomethingWaits());
  EXPECT_FALSE(check.newerProgram);
  ASSERT_EQ(check.games.size(), 1u);
  const GameCheck& g = check.games[0];
  // Games are numbered from 1, while the vector that holds them is indexed from 0.
  EXPECT_EQ(g.index, 1);
  EXPECT_EQ(g.abbreviation, "bf2");
  EXPECT_EQ(g.path, game);
  const std::vector<std::tuple<std::string, int32_t, int32_t, bool>> expected = {
      {"client", 2345, 2345, false}, {"agent", 12, 12, false}, {"server", 3001, 3001, false}};
  // The loop below indexes g.kinds by the expected count, so a wrong size has to end the test
  // here.
  ASSERT_EQ(g.kinds.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const KindCheck& k = g.kinds[i];
    EXPECT_EQ(std::make_tuple(k.kind, k.installed, k.newest, k.needsUpdate), expected[i]) << i;
  }
  EXPECT_EQ(CheckStatus(check), 0);
  EXPECT_EQ(CheckReportText(check), "No updates are waiting.\n");
  EXPECT_TRUE(Requested("downloads/rvgame.htm"));
  EXPECT_TRUE(Requested("downloads/bf2/rvsecsv.htm"));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(CheckUpdatesTest, NewerModuleIsReportedAndNothingIsInstalled) {
  const std::string game = InstalledGame();
  // Published after the install, so the game holds client 2345 while the mirror offers 2346.
  Publish(Manifest(kClient2346, 2346));
  const std::string fresh = Configure("bf2", "fresh");  // nothing installed yet
  const Tree before = Snapshot();
  // Both entries name the same game, and each directory is judged by itself: the first lacks one
  // module, the second lacks three.
  const UpdateCheck check = Check({{"bf2", "game"}, {"bf2", "fresh"}});
  ASSERT_EQ(check.result, UpdateResult::Ok) << check.errorText;
  EXPECT_TRUE(check.SomethingWaits());
  EXPECT_FALSE(check.newerProgram);
  ASSERT_EQ(check.games.size(), 2u);
  const GameCheck& updated = check.games[0];
  EXPECT_TRUE(updated.NeedsUpdate());
  // Kinds come in the order client, agent, server, so index 0 is the one module that the new
  // manifest changed.
  EXPECT_EQ(updated.kinds[0].installed, 2345);
  EXPECT_EQ(updated.kinds[0].newest, 2346);
  EXPECT_TRUE(updated.kinds[0].needsUpdate);
  EXPECT_FALSE(updated.kinds[1].needsUpdate);
  EXPECT_FALSE(updated.kinds[2].needsUpdate);
  EXPECT_EQ(check.games[1].index, 2);
  for (const KindCheck& k : check.games[1].kinds) {
    // A version of -1 marks a kind with nothing installed; the report below prints it as "none".
    EXPECT_EQ(k.installed, -1) << k.kind;
    EXPECT_TRUE(k.needsUpdate) << k.kind;
  }
  EXPECT_EQ(CheckStatus(check), kStatusUpdatesWaiting);
  // Kinds that are current get no line, so the first directory contributes its client but neither
  // its agent nor its server.
  EXPECT_EQ(CheckReportText(check),
            "Updates are waiting:\n"
            "  bf2 " +
                game +
                " client: installed 2345, newest 2346\n"
                "  bf2 " +
                fresh +
                " client: installed none, newest 2346\n"
                "  bf2 " +
                fresh +
                " agent: installed none, newest 12\n"
                "  bf2 " +
                fresh + " server: installed none, newest 3001\n");
  // Four modules are waiting, yet no page was requested for them.
  EXPECT_EQ(PageRequests(), 0);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_TRUE(Names(systemTemp.path()).empty());
}

TEST_F(CheckUpdatesTest, NewerProgramBuildIsReportedWithoutStartingIt) {
  const std::string game = InstalledGame();
  // The program's own version is read at run time and the published one is derived from it, so the
  // test needs no change when the version moves.
  const int own = Config().GetOwnVersion();
  // Any file stands for the build: the check never fetches or starts it.
  const std::string build = work.file("newer-build");
  WriteFile(build, "a newer build");
  // The client version stays at 2345, so the game itself is current and the program build is the
  // one thing that can wait.
  Publish(Manifest(kClient2345, 2345) + "setup " + LetterText() + " " + std::to_string(own + 1) + " " +
          build + "\n");
  const Tree before = Snapshot();
  const UpdateCheck check = Check({{"bf2", "game"}});
  ASSERT_EQ(check.result, UpdateResult::Ok) << check.errorText;
  EXPECT_TRUE(check.newerProgram);
  EXPECT_EQ(check.ownVersion, own);
  EXPECT_EQ(check.publishedVersion, own + 1);
  // The game needs nothing, yet the status below still says that updates are waiting: a newer
  // program is enough for that.
  EXPECT_FALSE(check.games.at(0).NeedsUpdate());
  EXPECT_EQ(CheckStatus(check), kStatusUpdatesWaiting);
  EXPECT_EQ(CheckReportText(check), "Updates are waiting:\n  RVSetup: installed " + std::to_string(own) +
                                        ", newest " + std::to_string(own + 1) + "\n");
  // The build is neither fetched nor left anywhere.
  for (const std::string& target : server.Targets())
    EXPECT_EQ(target.find("/gui/"), std::string::npos) << target;
  // These names are relative, so they are looked up in the current directory.
  EXPECT_FALSE(fs::exists("rvinstnew.run"));
  EXPECT_FALSE(fs::exists("rvinstnew.zip"));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(CheckUpdatesTest, AFailingServerEndsTheCheckWithItsResultAndText) {
  struct Case {
    const char* name;
    const char* path;
    const char* behaviour;
    int32_t result;
    std::string textPart;
  };
  const Case cases[] = {
      {"configuration refused", "downloads/rvgame.htm", "status=505", UpdateResult::TooManyUpdates,
       "too many updates"},
      {"security information missing", "downloads/bf2/rvsecsv.htm", "status=404", UpdateResult::FileMissing,
       "bf2/rvsecsv.htm\" is missing"},
  };
  const std::string game = InstalledGame();
  // A newer client is waiting on the mirror, so the empty game list expected below comes from the
  // failure and not from a lack of updates.
  Publish(Manifest(kClient2346, 2346));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the first case's refusal of the configuration would still be in force and
    // would end the second case before it reached the security information.
    server.ClearScripts();
    server.Script(c.path, c.behaviour);
    // The plain name and its ".zip" form are both scripted, so that neither can be served in place
    // of the other.
    server.Script(std::string(c.path) + ".zip", c.behaviour);
    // The copy left by the install goes, so the check starts with no configuration file in the
    // current directory.
    fs::remove("rvgame.htm");
    const Tree before = Snapshot();
    const UpdateCheck check = Check({{"bf2", "game"}});
    EXPECT_EQ(check.result, c.result);
    EXPECT_NE(check.errorText.find(c.textPart), std::string::npos) << check.errorText;
    EXPECT_EQ(CheckStatus(check), kStatusUpdateFailed);
    const std::string report = CheckReportText(check);
    // Finding the text at position 0 means that the report begins with it.
    EXPECT_EQ(report.rfind("ERROR:", 0), 0u) << report;
    EXPECT_NE(report.find("(result " + std::to_string(c.result) + ")"), std::string::npos) << report;
    EXPECT_NE(report.find(check.errorText), std::string::npos) << report;
    // A failed check hands back no partial list, so callers must look at the result before the
    // games.
    EXPECT_TRUE(check.games.empty());
    EXPECT_EQ(PageRequests(), 0);
    EXPECT_EQ(Snapshot(), before);
  }
}

}  // namespace
