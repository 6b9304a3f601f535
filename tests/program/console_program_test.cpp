#include <gtest/gtest.h>

#include <filesystem>

#include "config/global_config.h"
#include "program_run.h"
#include "support/mirror_publish.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

// bf2 and cod run on both Linux builds (cod hinted at $RVTEST_GAMES/cod),
// nohint has no hint, wonly runs on Windows only.
const char kConfig[] =
    "# Latest versions of rvsetup\n"
    "<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 W K L\n"
    "<p> game cod \"Call of Duty\"\n<p> game_os cod W K L\n"
    "<p> game_hint K cod \"$RVTEST_GAMES/cod\"\n<p> game_hint L cod \"$RVTEST_GAMES/cod\"\n"
    "<p> game nohint \"No Hint\"\n<p> game_os nohint K L\n"
    "<p> game wonly \"Windows Only\"\n<p> game_os wonly W\n";
const char kAccept[] = "--i-accept-the-rv-eula";
const char kAgreement[] = "^Ravelor End User License Agreement$";
const char kListing[] = "Currently Configured Games";
const char kInvalid[] = "Invalid Game Index";

// A configured world: the program with its configuration in a directory,
// game directories beside it, and update servers that refuse.
class ConsoleProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    WriteFile(dir_.file("rvgame.htm"), kConfig);
    fs::create_directories(games_ + "/bf2");
    fs::create_directories(games_ + "/cod");
  }

  // Runs the program, dismisses the messages with these captions in turn,
  // and returns the exit status.
  int Run(std::vector<std::string> arguments, const std::vector<std::string>& captions) {
    program_.Start(arguments);
    for (const std::string& caption : captions) {
      const std::string window = WaitForWindow("^" + caption + "$");
      if (window.empty()) {
        ADD_FAILURE() << "no message \"" << caption << "\"";
        break;
      }
      PressReturn(window);
    }
    return program_.Wait();
  }
  int RunAccepted(std::vector<std::string> arguments, const std::vector<std::string>& captions) {
    arguments.push_back(kAccept);
    return Run(arguments, captions);
  }
  std::string UserList() const {
    const std::string file = dir_.file("rvuser.htm");
    return FileExists(file) ? ReadFile(file) : "(none)";
  }
  void SetUserList(const std::vector<std::string>& paths) {
    std::string content;
    for (const auto& path : paths) content += "<p> game bf2 " + path + "\n";
    WriteFile(dir_.file("rvuser.htm"), content);
  }

  TempDir dir_;
  const std::string games_ = dir_.file("games");
  ProgramRun program_{dir_, "rvsetup.run"};
  EnvOverride scale_{"RVSETUP_WAIT_SCALE", "0.01"};
  EnvOverride servers_{"RVSETUP_SECURITY_SERVERS",
                       "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"};
  EnvOverride gamesVariable_{"RVTEST_GAMES", games_};
};

}  // namespace

TEST_F(ConsoleProgramTest, ListsAndTheFirstCommandWins) {
  EXPECT_EQ(RunAccepted({"-l"}, {kListing}), 0);
  EXPECT_EQ(RunAccepted({"--list-abbreviations"}, {"Games Supported"}), 0);
  SetUserList({"/g/one/"});
  EXPECT_EQ(RunAccepted({"-l"}, {kListing}), 0);
  // Listing before removing: nothing is removed.
  EXPECT_EQ(RunAccepted({"-l", "-r", "1"}, {kListing}), 0);
  EXPECT_EQ(UserList(), "<p> game bf2 /g/one/\n");
  // "-ap" alone is no command: quiet, nothing else happens.
  EXPECT_EQ(RunAccepted({"-q", "-ap", games_ + "/bf2"}, {}), 0);
  EXPECT_EQ(UserList(), "<p> game bf2 /g/one/\n");
}

TEST_F(ConsoleProgramTest, TheAgreementComesFirstOrAloneWhenShown) {
  // Declined at the gate: status 1 and no listing.
  program_.Start({"-l"});
  std::string agreement = WaitForWindow(kAgreement);
  ASSERT_FALSE(agreement.empty());
  ClickAt(agreement, 64 + 37, 400 + 12);  // "I Disagree"
  EXPECT_EQ(program_.Wait(), 1);

  // Shown to read (no gate before it), then the process ends: no listing.
  program_.Start({"-e", "-l"});
  agreement = WaitForWindow(kAgreement);
  ASSERT_FALSE(agreement.empty());
  ASSERT_TRUE(SendCloseRequest(agreement));
  EXPECT_EQ(program_.Wait(), 0);

  // The view-only form: its Close button sits between the places of the
  // agreement buttons, and (like "I Disagree") ends the program with 1.
  program_.Start({"-e"});
  agreement = WaitForWindow(kAgreement);
  ASSERT_FALSE(agreement.empty());
  ClickAt(agreement, 150 + 37, 400 + 12);
  EXPECT_EQ(program_.Wait(), 1);
}

TEST_F(ConsoleProgramTest, AddStoresTheGameOrSaysWhyNot) {
  const std::string bf2 = games_ + "/bf2";
  EXPECT_EQ(RunAccepted({"-ag", "bf2", "-ap", bf2}, {"Game Added", "Games Currently Configured"}), 0);
  EXPECT_EQ(UserList(), "<p> game bf2 " + bf2 + "/\n");
  const std::string saved = UserList();

  struct Case {
    std::vector<std::string> arguments;
    const char* caption;
  };
  const Case refused[] = {
      {{"-ag", "bf2", "-ap", bf2 + "/"}, "Game Path Already Configured"},
      {{"-ag", "bf2", "-ap", bf2}, "Game Path Already Configured"},
      {{"-ag", "nohint"}, "No Game Path was Specified"},
      {{"-ag", "xx"}, "No Game Path was Specified"},
      {{"-ag", "bf2", "-ap", games_ + "/missing"}, "Game Install Path does not Exist"},
      {{"-ag", "xx", "-ap", bf2}, "Supported Game Information not Found"},
      {{"-ag", "wonly", "-ap", games_}, "Game Not Supported on this OS"},
      {{"-ag", "bf2", "-ap", games_ + "/a\nb"}, "Game Install Path not Usable"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(RunAccepted(c.arguments, {c.caption}), 0);
    EXPECT_EQ(UserList(), saved);
  }

  // Without a path the hint's directory is taken.
  EXPECT_EQ(RunAccepted({"-ag", "cod"}, {"Game Added", "Games Currently Configured"}), 0);
  EXPECT_EQ(UserList(), saved + "<p> game cod " + games_ + "/cod/\n");
  EXPECT_TRUE(fs::is_empty(bf2));
  EXPECT_TRUE(fs::is_empty(games_ + "/cod"));
}

TEST_F(ConsoleProgramTest, RemoveTakesTheListedNumber) {
  SetUserList({"/g/a/", "/g/b/"});
  for (const char* number : {"0", "-1", "3"}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(RunAccepted({"-r", number}, {kInvalid, kListing}), 0);
    EXPECT_EQ(UserList(), "<p> game bf2 /g/a/\n<p> game bf2 /g/b/\n");
  }
  EXPECT_EQ(RunAccepted({"-r", "1"}, {"Game Removed"}), 0);
  EXPECT_EQ(UserList(), "<p> game bf2 /g/b/\n");
  EXPECT_EQ(RunAccepted({"--remove", "1"}, {"Game Removed"}), 0);
  EXPECT_EQ(UserList(), "");
}

TEST_F(ConsoleProgramTest, QuietUpdateShowsNoResult) {
  SetUserList({"/g/a/"});
  // Any message would hold the run until the time limit.
  EXPECT_EQ(RunAccepted({"-u", "-q"}, {}), 0);
  EXPECT_EQ(UserList(), "<p> game bf2 /g/a/\n");
}

TEST_F(ConsoleProgramTest, CheckEndsWithItsOwnStatusWithWindowsToo) {
  // The servers refuse: the check cannot tell.
  EXPECT_EQ(RunAccepted({"--check"}, {"Update Check Failed"}), 4);

  UpdateServer server;
  ASSERT_EQ(PublishTestMirror(GameManifest("bf2", "Battlefield 2", "K L", BuildPlatformLetter()), dir_.path(),
                              server.root()),
            "");
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  SetUserList({games_ + "/bf2/"});
  EXPECT_EQ(RunAccepted({"--check"}, {"Update Check"}), 5);
  EXPECT_TRUE(fs::is_empty(games_ + "/bf2"));
  EXPECT_EQ(UserList(), "<p> game bf2 " + games_ + "/bf2/\n");
}
