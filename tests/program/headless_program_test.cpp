// Whole-program runs without a display: the commands print their results and
// end with statuses a script can act on.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>

#include <filesystem>

#include "program_run.h"
#include "support/temp_dir.h"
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
