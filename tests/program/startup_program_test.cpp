#include <gtest/gtest.h>

#include <cstdlib>

#include "program_run.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace {

const char kConfig[] = "# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n";
const char kMainWindow[] = "^RVSetup v[0-9]\\.[0-9]$";
const char kAgreement[] = "^Ravelor End User License Agreement$";
const char kNotice[] = "^Message$";
#ifdef _WIN32
// The message box that carries the parser's text on Windows (its caption is
// the program's name).
const char kParserBox[] = "^[Rr]vsetup$";
#endif
// Centres of the agreement dialog's buttons, relative to the dialog.
constexpr int kAgreeX = 224 + 37, kDisagreeX = 64 + 37, kButtonY = 400 + 12;

// Every run gets a display, short waits, and update servers that nobody
// answers unless the test points them at its loopback server.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run"; }
  // The parser's text goes to standard error on Linux (Err() once the
  // program ended) and to a message box on Windows: its text, the box
  // dismissed; "" on Linux.
  static std::string ParserBoxText() {
#ifdef _WIN32
    const std::string box = WaitForWindow(kParserBox);
    if (box.empty()) return "(no message box)";
    const std::string text = MessageText(box);
    PressReturn(box);
    return text;
#else
    return "";
#endif
  }
  std::string DeadServer() const { return "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"; }

  TempDir dir_;
  EnvOverride scale_{"RVSETUP_WAIT_SCALE", "0.01"};
  EnvOverride servers_{"RVSETUP_SECURITY_SERVERS", DeadServer()};
};

}  // namespace

TEST_F(ProgramTest, MisnamedProgramSaysSoAndEnds) {
  ProgramRun program(dir_, ProgramFileName("rvsetup2"));
  program.Start({"--i-accept-the-rv-eula"});
  const std::string notice = WaitForWindow(kNotice);
  ASSERT_FALSE(notice.empty());
  PressReturn(notice);
  EXPECT_EQ(program.Wait(), 0);
}

TEST_F(ProgramTest, HelpPrintsTheOptionsWithoutAnyWindowOrFetch) {
  UpdateServer server;
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  ProgramRun program(dir_, ProgramFileName("rvsetup"));
  program.Start({"--help"});
  std::string usage = ParserBoxText();
  EXPECT_EQ(program.Wait(), 0);
  usage += program.Err();
  for (const char* text :
       {"--i-accept-the-rv-eula", "-la, --list-abbreviations", "Remove a game from the list by index number"})
    EXPECT_NE(usage.find(text), std::string::npos) << text << " in\n" << usage;
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(FileExists(dir_.file("rvgame.htm")));
}

#ifndef _WIN32  // a Windows program always has its windows: no display-less form
TEST_F(ProgramTest, WithoutADisplayTheProgramSaysWhyAndEnds) {
  WriteFile(dir_.file("rvgame.htm"), kConfig);
  EnvOverride noDisplay("DISPLAY");
  ProgramRun program(dir_, ProgramFileName("rvsetup"));
  // With no command there is nothing it can do without windows.
  EXPECT_EQ(program.Run({"--i-accept-the-rv-eula"}), 255);
  EXPECT_NE(program.Err().find("There is no display"), std::string::npos) << program.Err();
}

// A display that is named but cannot be opened: one line says so, with the
// window library's reason, then the command runs without windows.
TEST_F(ProgramTest, ADisplayThatCannotBeOpenedIsNamedBeforeTheTextForm) {
  WriteFile(dir_.file("rvgame.htm"), kConfig);
  EnvOverride unusable("DISPLAY", ":4077");
  ProgramRun program(dir_, ProgramFileName("rvsetup"));
  EXPECT_EQ(program.Run({"--i-accept-the-rv-eula", "-la"}), 0);
  const std::string err = program.Err();
  const std::string head = "rvsetup: the display \":4077\" cannot be opened (";
  const std::string tail = "); going on without windows.";
  ASSERT_EQ(err.rfind(head, 0), 0u) << err;
  const std::string line = err.substr(0, err.find('\n'));
  ASSERT_GE(line.size(), head.size() + tail.size()) << err;
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << err;
  // The reason is the library's own message, not a blank.
  const std::string reason = line.substr(head.size(), line.size() - head.size() - tail.size());
  EXPECT_NE(reason.find_first_not_of(' '), std::string::npos) << err;
  EXPECT_NE(reason.find("DISPLAY"), std::string::npos) << err;
}
#endif

TEST_F(ProgramTest, BadOptionIsReportedAndEndsWithTwo) {
  for (const char* option : {"-x", "-i-accept-the-rv-eula"}) {
    SCOPED_TRACE(option);
    ProgramRun program(dir_, ProgramFileName("rvsetup"));
    program.Start({option});
    std::string complaint = ParserBoxText();
    const std::string message = WaitForWindow("^Bad Command-line$");
    ASSERT_FALSE(message.empty());
    PressReturn(message);
    EXPECT_EQ(program.Wait(), 2);
    complaint += program.Err();
    EXPECT_NE(complaint.find("nknown option"), std::string::npos) << complaint;
  }
}

TEST_F(ProgramTest, DecliningTheAgreementEndsWithOne) {
  WriteFile(dir_.file("rvgame.htm"), kConfig);
  ProgramRun program(dir_, ProgramFileName("rvsetup"));
  program.Start({"-v"});
  const std::string agreement = WaitForWindow(kAgreement);
  ASSERT_FALSE(agreement.empty());
  ClickAt(agreement, kDisagreeX, kButtonY);
  EXPECT_EQ(program.Wait(), 1);
}

TEST_F(ProgramTest, QuietWithoutCommandEndsAtOnceAndRemovesLeftovers) {
  WriteFile(dir_.file("rvgame.htm"), kConfig);
  WriteFile(dir_.file(ProgramFileName("rvinstnew")), "leftover");
  WriteFile(dir_.file("rvinstnew.zip"), "leftover");
  ProgramRun program(dir_, ProgramFileName("rvsetup"));
  // Any window would block the run until the time limit.
  EXPECT_EQ(program.Run({"-q", "--i-accept-the-rv-eula"}), 0);
  EXPECT_FALSE(FileExists(dir_.file(ProgramFileName("rvinstnew"))));
  EXPECT_FALSE(FileExists(dir_.file("rvinstnew.zip")));
}

TEST_F(ProgramTest, FirstRunAsksFetchesAndShowsTheMainWindow) {
  UpdateServer server;
  server.AddFile("downloads/rvgame.htm", kConfig);
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  ProgramRun program(dir_, ProgramFileName("rvsetup"));
  program.Start({});

  // The agreement comes first, then the first-run notice, then the window;
  // the agreement is not asked a second time (it would be on screen, modal,
  // before the main window could appear).
  const std::string agreement = WaitForWindow(kAgreement);
  ASSERT_FALSE(agreement.empty());
  ClickAt(agreement, kAgreeX, kButtonY);
  const std::string notice = WaitForWindow(kNotice);
  ASSERT_FALSE(notice.empty());
  PressReturn(notice);
  const std::string window = WaitForWindow(kMainWindow);
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(VisibleWindow(kAgreement), "");
  EXPECT_EQ(ReadFile(dir_.file("rvgame.htm")), kConfig);

  // The close box ends graphical mode without a question.
  ASSERT_TRUE(SendCloseRequest(window));
  EXPECT_EQ(program.Wait(), 0);
}

TEST_F(ProgramTest, FailedFirstRunReportsAndLeavesNoConfiguration) {
  ProgramRun program(dir_, ProgramFileName("rvsetup"));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    program.Start({"--i-accept-the-rv-eula"});
    const std::string notice = WaitForWindow(kNotice);
    ASSERT_FALSE(notice.empty());
    PressReturn(notice);  // the first-run notice
    // The error text of the failed fetch, in a second notice.
    std::string error;
    for (int i = 0; i < 50 && (error.empty() || error == notice); ++i) error = WaitForWindow(kNotice);
    ASSERT_FALSE(error.empty());
    ASSERT_NE(error, notice);
    PressReturn(error);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(FileExists(dir_.file("rvgame.htm")));
  }
}

TEST_F(ProgramTest, NewCopyTakesOverAndTheProgramRunsOn) {
  WriteFile(dir_.file("rvgame.htm"), kConfig);
  const std::string programFile = dir_.file(ProgramFileName("rvsetup"));
  WriteFile(programFile, "#!/bin/sh\nexit 7\n");  // the old build
  ProgramRun program(dir_, ProgramFileName("rvinstnew"));
  const std::string newBuild = ReadFile(program.path());
  // The copy replaces the program file and starts it with the same
  // arguments; the started program removes the copy and, quiet, ends with 0.
  EXPECT_EQ(program.Run({"-q", "--i-accept-the-rv-eula"}), 0);
  EXPECT_EQ(ReadFile(programFile), newBuild);
  // On Linux the copy became the program (exec keeps the process); on
  // Windows it started it and ended, and the started one removes the copy.
  EXPECT_TRUE(WaitUntilGone(dir_.file(ProgramFileName("rvinstnew"))));
#ifdef _WIN32
  // ... and ends, before the test's directory goes from under it.
  EXPECT_TRUE(WaitUntilFileFree(programFile));
#endif
}
