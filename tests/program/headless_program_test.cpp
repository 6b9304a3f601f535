// Whole-program runs without a display: the commands print their results and
// end with statuses a script can act on.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "config/module_probe.h"
#include "program_run.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

// The program's output on a pseudo-terminal after `input` was typed, and its
// exit status.
struct TerminalRun {
  std::string output;
  int status = -1;
};
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input) {
  TerminalRun run;
  std::fflush(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) return run;
  if (!input.empty()) (void)!write(terminal, input.data(), input.size());
  char buffer[4096];
  for (;;) {
    pollfd ready{terminal, POLLIN, 0};
    if (poll(&ready, 1, 20000) <= 0) break;
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // the program ended (EIO once the other side is closed)
    run.output.append(buffer, static_cast<size_t>(got));
  }
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class HeadlessProgramTest : public NoDisplayProgramTest {
 protected:
  void SetUp() override {
    NoDisplayProgramTest::SetUp();
    fs::create_directories(dir_.file("games/bf2"));
  }
};

}  // namespace

TEST_F(HeadlessProgramTest, CommandsPrintTheirMessagesAndEndWithTheirStatus) {
  const std::string games = dir_.file("games");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // expected in standard output ("" : nothing at all)
    std::string err;  // expected in standard error ("" : nothing at all)
  } cases[] = {
      {{"-l", kAccept}, 0, "Currently Configured Games\nNo games currently configured.", ""},
      {{"-la", kAccept}, 0, "Games Supported\n", ""},
      {{"-ag", "bf2", "-ap", games + "/none", kAccept},
       3,
       "",
       "Game Install Path does not Exist\nThe game install path " + games + "/none/ does not exist."},
      {{"-ag", "bf2", "-ap", games + "/bf2", kAccept},
       0,
       "Game Added\nGame added to the list.\nGames Currently Configured\n",
       ""},
      {{"-ag", "bf2", "-ap", games + "/bf2", kAccept}, 3, "", "Game Path Already Configured\n"},
      {{"-r", "2", kAccept},
       3,
       "Currently Configured Games\n",
       "Invalid Game Index\n2 is an invalid game index."},
      {{"-r", "1", kAccept}, 0, "Game Removed\nGame removed from the list.\n", ""},
      {{"-e"}, 0, "RAVELOR END USER LICENSE AGREEMENT", ""},
      {{"-q", kAccept}, 0, "", ""},
      {{kAccept}, 255, "", "There is no display, so the window cannot be shown."},
      {{"--nonsense", kAccept}, 2, "", "Bad Command-line\nERROR: Invalid command-line."},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(program_.Run(c.arguments), c.status) << shown;
    const std::string out = program_.Out(), err = program_.Err();
    if (c.out.empty())
      EXPECT_EQ(out, "") << shown;
    else
      EXPECT_NE(out.find(c.out), std::string::npos) << shown << "\n" << out;
    if (c.err.empty())
      EXPECT_EQ(err, "") << shown;
    else
      EXPECT_NE(err.find(c.err), std::string::npos) << shown << "\n" << err;
  }
  EXPECT_EQ(UserList().find("<p> game"), std::string::npos) << UserList();
}

// The listing asks a module for its version only in a copy of the program,
// and never a module that another user could have written: a module that
// crashes or hangs, or one planted there, changes nothing but its own line.
TEST_F(HeadlessProgramTest, ListingRunsModuleCodeOnlyInACopyAndNeverFromAWritableDirectory) {
  EnvOverride cache{"RVSETUP_MODULE_CACHE", "off"};
  EnvOverride log{"RVTEST_MODULE_LOG", dir_.file("calls.log")};
  const std::string game = dir_.file("games/bf2");
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + game + "/\n");
  struct Case {
    const char* name;
    const char* client;
    fs::perms rv;  // the mode of the game's rv directory
    const char* text;
    const char* log;
    const char* limit = "20000";  // milliseconds the asking copy may take
  } cases[] = {
      {"a module out of other users' reach", test_modules::kMarkerClient2347, fs::perms(0755),
       "(v2.347 | A12)", "load 2347\ncb 2347\n"},
      {"a module in a group-writable directory", test_modules::kMarkerClient2347, fs::perms(0775),
       "Not Installed", ""},
      {"a module that crashes", test_modules::kCrashingClient, fs::perms(0755), "Not Installed", ""},
      {"a module that hangs", test_modules::kHangingClient, fs::perms(0755), "Not Installed", "", "500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(game + "/rv");
    fs::remove(dir_.file("calls.log"));
    test_modules::InstallGameModules(game, "", test_modules::kAgent12, "");
    test_modules::InstallTestModule(c.client, game + "/rv/rvcl.so");
    fs::permissions(game + "/rv", c.rv);
    EnvOverride limit{"RVSETUP_MODULE_PROBE_LIMIT", c.limit};
    EXPECT_EQ(program_.Run({"-l", kAccept}), 0);
    const std::string out = program_.Out();
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
    EXPECT_EQ(FileExists(dir_.file("calls.log")) ? ReadFile(dir_.file("calls.log")) : "", c.log);
    fs::permissions(game + "/rv", fs::perms(0755));
  }
}

// The copy that asks a module does only that: no start-up step runs, so it
// takes no lock and writes no log in the program's directory.
TEST_F(HeadlessProgramTest, TheModuleProbeRunsNoStartUpStep) {
  EXPECT_EQ(program_.Run({kModuleProbeArgument, "C", test_modules::Path(test_modules::kClient2345)}), 0);
  EXPECT_NE(program_.Out().find("rvsetup-module-version 2345\n"), std::string::npos) << program_.Out();
  EXPECT_EQ(program_.Err(), "");
  EXPECT_FALSE(FileExists(dir_.file("rvsetup.lock")));
  EXPECT_FALSE(FileExists(dir_.file("rvsetup.log")));
  EXPECT_EQ(program_.Run({kModuleProbeArgument, "C", test_modules::Path(test_modules::kAgent12)}), 0);
  EXPECT_NE(program_.Out().find("rvsetup-module-version -1\n"), std::string::npos) << program_.Out();
}

TEST_F(HeadlessProgramTest, TheAgreementIsAskedOnATerminalAndOtherwiseNeedsTheOption) {
  EXPECT_EQ(program_.Run({"-l"}), 1);
  EXPECT_NE(program_.Err().find("--i-accept-the-rv-eula"), std::string::npos) << program_.Err();
  EXPECT_EQ(program_.Out(), "");

  for (const char* answer : {"n\n", "\n", "nonsense\n"}) {
    const TerminalRun declined = RunOnTerminal(program_.path(), {"-l"}, answer);
    EXPECT_EQ(declined.status, 1) << answer;
    EXPECT_NE(declined.output.find("[y/N]"), std::string::npos) << declined.output;
    EXPECT_EQ(declined.output.find("Currently Configured Games"), std::string::npos) << answer;
  }
  for (const char* answer : {"y\n", "YES\n"}) {
    const TerminalRun accepted = RunOnTerminal(program_.path(), {"-l"}, answer);
    EXPECT_EQ(accepted.status, 0) << answer;
    EXPECT_NE(accepted.output.find("RAVELOR END USER LICENSE AGREEMENT"), std::string::npos);
    EXPECT_NE(accepted.output.find("Currently Configured Games"), std::string::npos) << accepted.output;
  }
  // The option answers for the terminal too: nothing is asked.
  const TerminalRun given = RunOnTerminal(program_.path(), {"-l", kAccept}, "");
  EXPECT_EQ(given.status, 0);
  EXPECT_EQ(given.output.find("[y/N]"), std::string::npos) << given.output;
}

// Showing the agreement needs no answer to it, so a first run without a
// terminal prints it (and fetches nothing: the next start is again a first run).
TEST_F(HeadlessProgramTest, TheAgreementIsShownOnAFirstRunWithoutATerminal) {
  fs::remove(dir_.file("rvgame.htm"));
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"-e"}, std::vector<std::string>{"-e", "-l"}}) {
    const std::string shown = ::testing::PrintToString(arguments);
    EXPECT_EQ(program_.Run(arguments), 0) << shown << "\n" << program_.Err();
    EXPECT_NE(program_.Out().find("RAVELOR END USER LICENSE AGREEMENT"), std::string::npos) << shown;
    EXPECT_EQ(program_.Out().find("Currently Configured Games"), std::string::npos) << shown;
    EXPECT_EQ(program_.Err(), "") << shown;
    EXPECT_FALSE(FileExists(dir_.file("rvgame.htm"))) << shown;
  }
}

TEST_F(HeadlessProgramTest, AFailedFirstRunFetchHasTheUpdateFailedStatus) {
  fs::remove(dir_.file("rvgame.htm"));
  EXPECT_EQ(program_.Run({"-l", kAccept}), 4);
  EXPECT_NE(program_.Err().find("ERROR:"), std::string::npos) << program_.Err();
  EXPECT_FALSE(FileExists(dir_.file("rvgame.htm")));
}

TEST_F(HeadlessProgramTest, AHandedOverCopyRestartsTheProgramWithoutADisplay) {
  ProgramRun newCopy(dir_, "rvinstnew.run");
  WriteFile(program_.path(), "old build");
  EXPECT_EQ(newCopy.Run({"-l", kAccept}), 0);
  // The restarted program ran the command and removed the handed-over copy.
  EXPECT_NE(newCopy.Out().find("Currently Configured Games"), std::string::npos) << newCopy.Err();
  EXPECT_FALSE(FileExists(newCopy.path()));
  EXPECT_NE(ReadFile(program_.path()), "old build");
}

TEST_F(HeadlessProgramTest, AHandedOverCopyThatCannotTakeThePlaceOfTheProgramStartsNothing) {
  ProgramRun newCopy(dir_, "rvinstnew.run");
  fs::remove(program_.path());
  fs::create_directory(program_.path());  // where the program file should go
  EXPECT_EQ(newCopy.Run({"-l", kAccept}), 4);
  EXPECT_EQ(newCopy.Err(), "Update Error\nERROR:  The downloaded RVSetup could not be put in place of " +
                               program_.path() + " (Is a directory).  The program was left as it was.\n");
  // Nothing was restarted: the command did not run, and the copy is gone.
  EXPECT_EQ(newCopy.Out(), "");
  EXPECT_FALSE(FileExists(newCopy.path()));
  EXPECT_TRUE(fs::is_directory(program_.path()));
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".rvsetup.run.rvs"), std::string::npos) << entry.path();
}

// A game list that is there but cannot be read (a directory in its place,
// a file that every read fails on, one another user left unreadable) is not
// an empty list: adding or removing a game says so and leaves it as it is,
// instead of replacing every entry with the one change.
TEST_F(HeadlessProgramTest, AnUnreadableGameListIsNeitherReplacedNorChanged) {
  const std::string list = dir_.file("rvuser.htm");
  const std::string games = dir_.file("games");
  enum Kind { kDirectory, kUnreadableTarget, kNoPermission };
  std::vector<Kind> kinds = {kDirectory, kUnreadableTarget};
  if (geteuid() != 0) kinds.push_back(kNoPermission);  // root reads any file
  for (const Kind kind : kinds) {
    SCOPED_TRACE(kind);
    fs::remove_all(list);
    if (kind == kDirectory) fs::create_directory(list);
    if (kind == kUnreadableTarget) fs::create_symlink("/proc/self/mem", list);  // opens, never reads
    if (kind == kNoPermission) {
      WriteFile(list, "<p> game bf2 " + games + "/bf2/\n");
      fs::permissions(list, fs::perms::none);
    }
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-ag", "bf2", "-ap", games + "/bf2", kAccept},
          std::vector<std::string>{"-r", "1", kAccept}}) {
      const std::string shown = ::testing::PrintToString(arguments);
      EXPECT_EQ(program_.Run(arguments), 3) << shown;
      EXPECT_EQ(program_.Out(), "") << shown;
      EXPECT_NE(
          program_.Err().find("Game List not Saved\nERROR:  The game list \"rvuser.htm\" cannot be read."),
          std::string::npos)
          << shown << "\n"
          << program_.Err();
    }
    EXPECT_EQ(fs::is_directory(fs::symlink_status(list)), kind == kDirectory);
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(list)), kind == kUnreadableTarget);
    if (kind == kNoPermission) {
      fs::permissions(list, fs::perms::owner_read);
      EXPECT_EQ(ReadFile(list), "<p> game bf2 " + games + "/bf2/\n");
    }
  }
  fs::remove_all(list);
}

namespace {

// Runs `file` (looked up through `searchPath` when it has no "/") from the
// working directory `from`, standard output and error into files of
// `output`; its exit status, or -1 when it did not end within the limit.
int RunFrom(const std::string& from, const std::string& file, const std::string& searchPath,
            const std::vector<std::string>& arguments, const TempDir& output) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(output.file("out").c_str(), "w", stdout);
    std::freopen(output.file("err").c_str(), "w", stderr);
    if (chdir(from.c_str()) != 0) _exit(126);
    setenv("PATH", searchPath.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(file.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(file.c_str(), argv.data());
    _exit(127);
  }
  if (pid < 0) return -1;
  // A program that starts itself again and again never ends on its own.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Whatever name starts it (a bare name found through the search path, or a
// link in another directory), the program works in the directory of its own
// file: its game list, configuration, lock and log are there, and nothing is
// read from or written to the directory it was started from.
TEST_F(HeadlessProgramTest, TheProgramWorksInTheDirectoryOfItsOwnFile) {
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + dir_.file("games/bf2/") + "\n");
  TempDir caller, links, output;
  WriteFile(caller.file("rvgame.htm"), kConfig);
  WriteFile(caller.file("rvuser.htm"), "<p> game cod " + caller.path() + "/\n");
  fs::create_symlink(program_.path(), links.file("rvsetup.run"));
  struct Case {
    const char* how;
    std::string file;
    std::string searchPath;
  };
  const Case cases[] = {
      {"by name through the search path", "rvsetup.run", dir_.path() + ":/usr/bin:/bin"},
      {"through a link elsewhere", links.file("rvsetup.run"), "/usr/bin:/bin"},
      {"through a link by name", "rvsetup.run", links.path() + ":/usr/bin:/bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    fs::remove(dir_.file("rvsetup.log"));
    EXPECT_EQ(RunFrom(caller.path(), c.file, c.searchPath, {"-l", kAccept}, output), 0)
        << ReadFile(output.file("err"));
    const std::string listed = ReadFile(output.file("out"));
    EXPECT_NE(listed.find(dir_.file("games/bf2/")), std::string::npos) << listed;
    EXPECT_EQ(listed.find(caller.path() + "/"), std::string::npos) << listed;
    EXPECT_TRUE(FileExists(dir_.file("rvsetup.log")));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(caller.path()))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"rvgame.htm", "rvuser.htm"}));
  }
}

// A directory whose name looks like the hand-over copy's makes no hand-over:
// the program runs its command there like anywhere else.
TEST_F(HeadlessProgramTest, ADirectoryNamedLikeTheNewCopyIsNoHandOver) {
  const std::string sub = dir_.file("rvinstnew.run-backup");
  fs::create_directory(sub);
  WriteFile(sub + "/rvgame.htm", kConfig);
  fs::copy_file(program_.path(), sub + "/rvsetup.run");
  fs::permissions(sub + "/rvsetup.run", fs::perms(0755));
  TempDir output;
  EXPECT_EQ(RunFrom(dir_.path(), sub + "/rvsetup.run", "/usr/bin:/bin", {"-l", kAccept}, output), 0)
      << ReadFile(output.file("err"));
  EXPECT_NE(ReadFile(output.file("out")).find("Currently Configured Games"), std::string::npos);
  EXPECT_TRUE(FileExists(sub + "/rvsetup.run"));
}
