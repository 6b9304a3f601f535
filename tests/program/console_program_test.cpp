#include <gtest/gtest.h>

#include <filesystem>

#include "config/global_config.h"
#include "program_run.h"
#include "support/mirror_publish.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

// bf2 and cod run everywhere (cod hinted at $RVTEST_GAMES/cod), nohint has
// no hint, elsewhere runs only on the other system's builds.
const std::string kConfig =
    std::string(
        "# Latest versions of rvsetup\n"
        "<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 W K L\n"
        "<p> game cod \"Call of Duty\"\n<p> game_os cod W K L\n"
        "<p> game_hint W cod \"$RVTEST_GAMES\\cod\"\n<p> game_hint K cod \"$RVTEST_GAMES/cod\"\n"
        "<p> game_hint L cod \"$RVTEST_GAMES/cod\"\n"
        "<p> game nohint \"No Hint\"\n<p> game_os nohint W K L\n"
        "<p> game elsewhere \"Elsewhere Only\"\n<p> game_os elsewhere ") +
#ifdef _WIN32
    "K L\n";
#else
    "W\n";
#endif
const char kAccept[] = "--i-accept-the-rv-eula";
const char kAgreement[] = "^Ravelor End User License Agreement$";
const char kListing[] = "Currently Configured Games";
const char kInvalid[] = "Invalid Game Index";
const std::string kSep(1, test_platform::kSeparator);

// A configured world: the program with its configuration in a directory,
// game directories beside it, and update servers that refuse.
class ConsoleProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    WriteFile(dir_.file("rvgame.htm"), kConfig);
    fs::create_directories(games_ + kSep + "bf2");
    fs::create_directories(games_ + kSep + "cod");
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
    WriteFile(dir_.file("rvuser.htm"), Lines(paths));
  }

  // A game list as the program writes it: the system's line ends.
  static std::string Lines(const std::vector<std::string>& paths) {
    std::string content;
    for (const auto& path : paths) content += "<p> game bf2 " + path + test_platform::kLineEnd;
    return content;
  }
  // A directory path of the system under test given the Linux way, with its
  // final separator ("/g/one/" is C:\g\one\ on Windows).
  static std::string Dir(const std::string& linuxPath) { return test_platform::AbsolutePath(linuxPath); }

  TempDir dir_;
  const std::string games_ = NativePath(dir_.file("games"));
  ProgramRun program_{dir_, ProgramFileName("rvsetup")};
  EnvOverride scale_{"RVSETUP_WAIT_SCALE", "0.01"};
  EnvOverride servers_{"RVSETUP_SECURITY_SERVERS",
                       "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"};
  EnvOverride gamesVariable_{"RVTEST_GAMES", games_};
};

}  // namespace

TEST_F(ConsoleProgramTest, ListsAndTheFirstCommandWins) {
  EXPECT_EQ(RunAccepted({"-l"}, {kListing}), 0);
  EXPECT_EQ(RunAccepted({"--list-abbreviations"}, {"Games Supported"}), 0);
  SetUserList({Dir("/g/one/")});
  EXPECT_EQ(RunAccepted({"-l"}, {kListing}), 0);
  // Listing before removing: nothing is removed.
  EXPECT_EQ(RunAccepted({"-l", "-r", "1"}, {kListing}), 0);
  EXPECT_EQ(UserList(), Lines({Dir("/g/one/")}));
  // "-ap" alone is no command: quiet, nothing else happens.
  EXPECT_EQ(RunAccepted({"-q", "-ap", games_ + kSep + "bf2"}, {}), 0);
  EXPECT_EQ(UserList(), Lines({Dir("/g/one/")}));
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
  const std::string bf2 = games_ + kSep + "bf2";
  EXPECT_EQ(RunAccepted({"-ag", "bf2", "-ap", bf2}, {"Game Added", "Games Currently Configured"}), 0);
  EXPECT_EQ(UserList(), Lines({bf2 + kSep}));
  const std::string saved = UserList();

  struct Case {
    std::vector<std::string> arguments;
    const char* caption;
  };
  const Case refused[] = {
      {{"-ag", "bf2", "-ap", bf2 + kSep}, "Game Path Already Configured"},
      {{"-ag", "bf2", "-ap", bf2}, "Game Path Already Configured"},
      {{"-ag", "nohint"}, "No Game Path was Specified"},
      {{"-ag", "xx"}, "No Game Path was Specified"},
      {{"-ag", "bf2", "-ap", games_ + kSep + "missing"}, "Game Install Path does not Exist"},
      {{"-ag", "xx", "-ap", bf2}, "Supported Game Information not Found"},
      {{"-ag", "elsewhere", "-ap", games_}, "Game Not Supported on this OS"},
      {{"-ag", "bf2", "-ap", games_ + kSep + "a\nb"}, "Game Install Path not Usable"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    EXPECT_EQ(RunAccepted(c.arguments, {c.caption}), 0);
    EXPECT_EQ(UserList(), saved);
  }

  // Without a path the hint's directory is taken.
  EXPECT_EQ(RunAccepted({"-ag", "cod"}, {"Game Added", "Games Currently Configured"}), 0);
  EXPECT_EQ(UserList(), saved + "<p> game cod " + games_ + kSep + "cod" + kSep + test_platform::kLineEnd);
  EXPECT_TRUE(fs::is_empty(bf2));
  EXPECT_TRUE(fs::is_empty(games_ + kSep + "cod"));
}

TEST_F(ConsoleProgramTest, RemoveTakesTheListedNumber) {
  SetUserList({Dir("/g/a/"), Dir("/g/b/")});
  for (const char* number : {"0", "-1", "3"}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(RunAccepted({"-r", number}, {kInvalid, kListing}), 0);
    EXPECT_EQ(UserList(), Lines({Dir("/g/a/"), Dir("/g/b/")}));
  }
  EXPECT_EQ(RunAccepted({"-r", "1"}, {"Game Removed"}), 0);
  EXPECT_EQ(UserList(), Lines({Dir("/g/b/")}));
  EXPECT_EQ(RunAccepted({"--remove", "1"}, {"Game Removed"}), 0);
  EXPECT_EQ(UserList(), "");
}

TEST_F(ConsoleProgramTest, QuietUpdateShowsNoResult) {
  SetUserList({Dir("/g/a/")});
  // Any message would hold the run until the time limit.
  EXPECT_EQ(RunAccepted({"-u", "-q"}, {}), 0);
  EXPECT_EQ(UserList(), Lines({Dir("/g/a/")}));
}

TEST_F(ConsoleProgramTest, CheckEndsWithItsOwnStatusWithWindowsToo) {
  // The servers refuse: the check cannot tell.
  EXPECT_EQ(RunAccepted({"--check"}, {"Update Check Failed"}), 4);

  UpdateServer server;
  ASSERT_EQ(PublishTestMirror(GameManifest("bf2", "Battlefield 2", test_platform::LetterText() + " L",
                                           BuildPlatformLetter()),
                              dir_.path(), server.root()),
            "");
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  SetUserList({games_ + kSep + "bf2" + kSep});
  EXPECT_EQ(RunAccepted({"--check"}, {"Update Check"}), 5);
  EXPECT_TRUE(fs::is_empty(games_ + kSep + "bf2"));
  EXPECT_EQ(UserList(), Lines({games_ + kSep + "bf2" + kSep}));
}
