// A game's modules switch together or not at all, through the real program
// without a display against the loopback mirror: an update killed at every
// step of its install, the previous set put back and returned, and a running
// program that keeps the old modules named.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "base/digest.h"
#include "logic/startup_logic.h"
#include "program_run.h"
#include "support/mirror_publish.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
using namespace test_modules;

namespace {

const char* const kModuleFiles[] = {"rvcl.so", "rvcls.so", "rvag.so", "rvags.so", "rvsv.so"};

// The game bf2 with its three modules configured in the program's directory;
// the mirror publishes the first set (client 2345, agent 12, server 3001).
class JournalProgramTest : public NoDisplayProgramTest {
 protected:
  void SetUp() override {
    NoDisplayProgramTest::SetUp();
    Publish(kClient2345, kAgent12, kServer3001);
    WriteFile(dir_.file("rvgame.htm"), ReadFile(server_.root() + "/downloads/rvgame.htm"));
    fs::create_directories(game_);
    WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + game_ + "\n");
  }
  void Publish(const char* client, const char* agent, const char* server) {
    const std::string module = std::string("module bf2 ") + BuildPlatformLetter() + " ";
    auto version = [](const char* file) {
      const std::string name(file);
      return name.substr(name.find('_') + 1, name.find('.') - name.find('_') - 1);
    };
    const std::string manifest = "game bf2 \"Battlefield 2\" K L\n" + module + "C " + version(client) + " " +
                                 Path(client) + "\n" + module + "A " + version(agent) + " " + Path(agent) +
                                 "\n" + module + "S " + version(server) + " " + Path(server) + "\n";
    ASSERT_EQ(PublishTestMirror(manifest, work_.path(), server_.root()), "");
  }

  // The game's five module files by digest ("" for a missing one).
  std::map<std::string, std::string> Modules() const { return ModulesIn(game_); }
  static std::map<std::string, std::string> ModulesIn(const std::string& game) {
    std::map<std::string, std::string> digests;
    for (const char* name : kModuleFiles) digests[name] = FileDigest(game + "rv/" + name, 0);
    return digests;
  }
  // The list: the game, and after it a second entry of it (`twin_`).
  void ListTwin(bool twin) {
    WriteFile(dir_.file("rvuser.htm"),
              "<p> game bf2 " + game_ + "\n" + (twin ? "<p> game bf2 " + twin_ + "\n" : ""));
  }
  // The game at the first set and its second entry `twin_` as well; then the
  // game alone at the next set, the twin left at the first. The list names
  // both again: an update fills the twin from the game.
  void TwinLeftAtTheFirstSet() {
    fs::create_directories(twin_);
    ListTwin(true);
    ASSERT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << program_.Err();
    ListTwin(false);
    Publish(kClient2346, kAgent13, kServer3002);
    ASSERT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << program_.Err();
    ListTwin(true);
  }
  static std::map<std::string, std::string> SetOf(const char* client, const char* agent, const char* server) {
    return {{"rvcl.so", FileDigest(Path(client), 0)},
            {"rvcls.so", FileDigest(Path(client), 0)},
            {"rvag.so", FileDigest(Path(agent), 0)},
            {"rvags.so", FileDigest(Path(agent), 0)},
            {"rvsv.so", FileDigest(Path(server), 0)}};
  }
  // The end of the program's log, for a failure's message.
  std::string LogEnd() const {
    const std::string log = FileExists(dir_.file("rvsetup.log")) ? ReadFile(dir_.file("rvsetup.log")) : "";
    return log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
  }
  bool StagingLeft(const std::string& game) const {
    return fs::exists(game + "rv/staging") || fs::exists(game + "rv/install.journal");
  }
  bool StagingLeft() const { return StagingLeft(game_); }

  // Time-outs that a loaded machine's loopback server meets.
  EnvOverride scale_{"RVSETUP_WAIT_SCALE", "0.1"};
  TempDir work_;
  UpdateServer server_;
  EnvOverride securityServers_{"RVSETUP_SECURITY_SERVERS", server_.BaseUrl()};
  EnvOverride fileServers_{"RVSETUP_FILE_SERVERS", server_.BaseUrl()};
  const std::string game_ = dir_.file("games/bf2/");
  const std::string twin_ = dir_.file("games/twin/");
};

nlohmann::json Document(const ProgramRun& program) {
  try {
    return nlohmann::json::parse(program.Out());
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << e.what() << " in\n" << program.Out();
    return nlohmann::json();
  }
}

// The update from the first set to the next is killed (SIGKILL) at each step
// of the game's install in turn, from its first staged file to the removal
// of its journal; the next start that takes the run lock (a check) finds
// the game holding one whole set, by digest, and nothing of the staging. The
// same for a second entry of the game filled from the first.
TEST_F(JournalProgramTest, AnUpdateKilledAtAnyStepLeavesOneWholeSet) {
  struct Case {
    const char* name;
    bool twin;     // the entry updated is a twin filled from the up-to-date game
    int oldSteps;  // more steps than this leave the old set
  };
  for (const Case& c : {Case{"fetched", false, 10}, Case{"copied from a twin", true, 5}}) {
    SCOPED_TRACE(c.name);
    const auto first = SetOf(kClient2345, kAgent12, kServer3001);
    const auto next = SetOf(kClient2346, kAgent13, kServer3002);
    const std::string game = c.twin ? twin_ : game_;
    if (c.twin) {
      TwinLeftAtTheFirstSet();
    } else {
      ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err() << ReadFile(dir_.file("rvsetup.log"));
    }
    ASSERT_EQ(ModulesIn(game), first);
    const std::string saved = work_.file(std::string("saved ") + c.name);
    fs::copy(game, saved, fs::copy_options::recursive);
    Publish(kClient2346, kAgent13, kServer3002);

    // Every step with the console-only program; the window program without a
    // display runs the same install, so every fifth step is enough there.
    const int stride = FlavourUnderTest() == "cli" ? 1 : 5;
    int killed = 0, oldSets = 0, newSets = 0;
    for (int step = 1; step < 100; step += stride) {
      SCOPED_TRACE("killed at step " + std::to_string(step));
      fs::remove_all(game);
      fs::copy(saved, game, fs::copy_options::recursive);
      int status = 0;
      {
        EnvOverride kill{"RVSETUP_TEST_KILL_AT_STEP", std::to_string(step)};
        status = program_.Run({"-u", "-q", kAccept});
      }
      if (status == 0) break;  // the install has fewer steps
      ASSERT_EQ(status, -1) << LogEnd();
      ++killed;
      const int check = program_.Run({"--check", "-q", kAccept});
      EXPECT_TRUE(check == 0 || check == kStatusUpdatesWaiting) << check << LogEnd();
      const auto now = ModulesIn(game);
      EXPECT_TRUE(now == first || now == next) << "neither set whole";
      oldSets += now == first ? 1 : 0;
      newSets += now == next ? 1 : 0;
      EXPECT_FALSE(StagingLeft(game));
    }
    // Every file staged (11 fetched, 8 copied), then the journal, the moves
    // and the end.
    EXPECT_GT(killed * stride, 20);
    EXPECT_GT(oldSets * stride, c.oldSteps);
    EXPECT_GT(newSets * stride, 10);
    // A game recovered to its old set is then updated whole.
    fs::remove_all(game);
    fs::copy(saved, game, fs::copy_options::recursive);
    ASSERT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << LogEnd();
    EXPECT_EQ(ModulesIn(game), next);
    // The next case starts from the first set again.
    fs::remove_all(game_);
    fs::create_directories(game_);
    ListTwin(false);
    Publish(kClient2345, kAgent12, kServer3001);
  }
}

// --rollback N puts the set the last update replaced back, whole; a second
// one returns to the newer set. The JSON document tells what was done.
TEST_F(JournalProgramTest, RollbackPutsThePreviousSetBackAndASecondReturns) {
  ASSERT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << program_.Err();
  const auto first = SetOf(kClient2345, kAgent12, kServer3001);
  const auto next = SetOf(kClient2346, kAgent13, kServer3002);

  // Nothing replaced yet: nothing to put back.
  EXPECT_EQ(program_.Run({"--rollback", "1", "--json", kAccept}), kStatusRefused);
  nlohmann::json document = Document(program_);
  EXPECT_EQ(document["command"], "rollback");
  EXPECT_EQ(document["outcome"], "no previous set");
  EXPECT_EQ(Modules(), first);

  Publish(kClient2346, kAgent13, kServer3002);
  ASSERT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << program_.Err();
  ASSERT_EQ(Modules(), next);

  EXPECT_EQ(program_.Run({"--rollback", "1", "--json", kAccept}), 0) << program_.Err();
  document = Document(program_);
  EXPECT_EQ(document["outcome"], "rolled back");
  EXPECT_EQ(document["entry"], 1);
  EXPECT_EQ(document["abbreviation"], "bf2");
  EXPECT_EQ(document["path"], game_);
  EXPECT_EQ(document["status"], 0);
  EXPECT_EQ(Modules(), first);
  EXPECT_FALSE(StagingLeft());

  EXPECT_EQ(program_.Run({"--rollback", "1", kAccept}), 0) << program_.Err();
  EXPECT_EQ(program_.Out().rfind("Modules Rolled Back\n", 0), 0u) << program_.Out();
  EXPECT_EQ(Modules(), next);
  // The check agrees that the game is up to date again.
  EXPECT_EQ(program_.Run({"--check", "-q", kAccept}), 0) << program_.Err();

  EXPECT_EQ(program_.Run({"--rollback", "2", kAccept}), kStatusRefused);
  EXPECT_NE(program_.Err().find("Invalid Game Index\n2 is an invalid game index."), std::string::npos)
      << program_.Err();
  EXPECT_EQ(Modules(), next);
}

// A process standing in for a running game: a child that has loaded a
// module file and waits until it is ended.
class RunningProgram {
 public:
  explicit RunningProgram(const std::string& module) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const char byte = ::dlopen(module.c_str(), RTLD_NOW) ? '1' : '0';
      if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    loaded_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && byte == '1';
    ::close(ready[0]);
  }
  ~RunningProgram() { End(); }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  int pid() const { return pid_; }
  bool loaded() const { return loaded_; }

 private:
  int pid_ = 0;
  bool loaded_ = false;
};

// An update that replaces a module which a running program has loaded goes
// through, names that program per game and ends with its own status; the
// same update with nothing running the old modules ends 0.
TEST_F(JournalProgramTest, AProgramStillRunningTheOldModulesIsNamed) {
  ASSERT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << program_.Err();
  Publish(kClient2346, kAgent13, kServer3002);
  {
    RunningProgram game(game_ + "rv/rvcl.so");
    ASSERT_TRUE(game.loaded());
    EXPECT_EQ(program_.Run({"-u", kAccept}), kStatusRestartNeeded) << program_.Err() << LogEnd();
    const std::string out = program_.Out();
    EXPECT_NE(out.find("Finished With Update\nFinished with update, but a running program still uses the old "
                       "modules.\nThe game \"bf2\" in " +
                       game_ + " was updated, but these programs still run its old modules"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(" + std::to_string(game.pid()) + ")"), std::string::npos) << out;
    EXPECT_NE(ReadFile(dir_.file("rvsetup.log")).find("restart needed: bf2"), std::string::npos);
    EXPECT_EQ(Modules(), SetOf(kClient2346, kAgent13, kServer3002));
  }

  // The set put back and loaded again: the next update's document names the
  // program with the game's outcome, and is no failure.
  ASSERT_EQ(program_.Run({"--rollback", "1", "-q", kAccept}), 0) << program_.Err();
  {
    RunningProgram server(game_ + "rv/rvsv.so");
    ASSERT_TRUE(server.loaded());
    EXPECT_EQ(program_.Run({"-u", "--json", kAccept}), kStatusRestartNeeded) << program_.Err() << LogEnd();
    const nlohmann::json document = Document(program_);
    EXPECT_EQ(document["result"], 145);
    EXPECT_FALSE(document.contains("error"));
    ASSERT_EQ(document["games"].size(), 1u);
    EXPECT_EQ(document["games"][0]["outcome"], "restart needed");
    ASSERT_EQ(document["games"][0]["processes"].size(), 1u);
    EXPECT_EQ(document["games"][0]["processes"][0]["pid"], server.pid());
  }

  // Nothing runs the old modules: the same update ends 0.
  ASSERT_EQ(program_.Run({"--rollback", "1", "-q", kAccept}), 0) << program_.Err();
  EXPECT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << program_.Err();
  EXPECT_EQ(Modules(), SetOf(kClient2346, kAgent13, kServer3002));
}

// A second entry of the game filled from the first while a running program
// has its old client loaded: the copy goes in through the same install, and
// the program is named as for a fetched set.
TEST_F(JournalProgramTest, AProgramRunningATwinsOldModulesIsNamed) {
  TwinLeftAtTheFirstSet();
  ASSERT_EQ(ModulesIn(twin_), SetOf(kClient2345, kAgent12, kServer3001));
  RunningProgram game(twin_ + "rv/rvcl.so");
  ASSERT_TRUE(game.loaded());
  EXPECT_EQ(program_.Run({"-u", "--json", kAccept}), kStatusRestartNeeded) << program_.Err() << LogEnd();
  const nlohmann::json document = Document(program_);
  ASSERT_EQ(document["games"].size(), 2u);
  EXPECT_EQ(document["games"][0]["outcome"], "up to date");
  EXPECT_EQ(document["games"][1]["outcome"], "restart needed");
  ASSERT_EQ(document["games"][1]["processes"].size(), 1u);
  EXPECT_EQ(document["games"][1]["processes"][0]["pid"], game.pid());
  EXPECT_EQ(ModulesIn(twin_), SetOf(kClient2346, kAgent13, kServer3002));
  EXPECT_FALSE(StagingLeft(twin_));
  // The twin's replaced set is its previous set, as after a fetch.
  EXPECT_TRUE(fs::exists(twin_ + "rv/previous/rvcl.so"));
}

}  // namespace
