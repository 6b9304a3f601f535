/*
 * Checks what the program does from its start until a command or the main window takes over. One
 * group of tests calls plain functions for the option table, the start delay and the program name
 * rules, mostly as tables of cases. The other group runs RunInitStep and RunCommandLineStep
 * against FakeHost, which turns each visible action into a log line, so a test can compare the
 * whole course of a start with a list of strings. StartupTest makes a temporary directory the
 * current one, which is why many tests use bare file names, and it replaces sleeping by a record
 * of the waits asked for.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <wx/msgout.h>

#include "base/run_lock.h"
#include "config/session.h"
#include "logic/run_lock_logic.h"
#include "logic/startup_logic.h"
#include "support/scoped_current_dir.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace {

// Thrown by FakeHost::End in place of ending the process. The tests read the status from the "end
// N" log line, so catching this type is enough to know that a step stopped.
struct Ended {
  int status;
};

// Records what the steps show and start, as lines of a log; ending the
// process throws so that a step stops where the real process would.
class FakeHost : public StartupHost {
 public:
  // Agree records the acceptance in the configuration and Decline ends with status 1 inside the
  // host. CloseBox does neither, so ShowAgreement returns normally and the step itself has to
  // notice that nothing was accepted.
  enum class Answer { Agree, Decline, CloseBox };
  Answer answer = Answer::Agree;
  std::vector<std::string> log;
  // Shared by the steps and the tests: what one step writes into its configuration is still there
  // for the next one until ReplaceConfig is called.
  Session session;

  Session& GetSession() override { return session; }

  void ShowNotice(const std::string& text, MessageKind kind) override {
    log.push_back(std::string(kind == MessageKind::Error ? "error notice: " : "notice: ") + text);
  }
  void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) override {
    log.push_back(std::string(kind == MessageKind::Error ? "error" : "information") + " \"" + caption +
                  "\": " + text);
  }
  void ShowAgreement() override {
    log.push_back("agreement");
    if (answer == Answer::Agree) session.Config().agreementAccepted = true;
    if (answer == Answer::Decline) {
      session.Config().agreementAccepted = false;
      End(1);
    }
  }
  void BeginFetchProgress() override { log.push_back("progress shown"); }
  void EndFetchProgress() override { log.push_back("progress gone"); }
  // False asks the running fetch to stop. The byte count and text passed in are ignored, so
  // cancelFetch alone decides.
  bool FetchProgress(int, const std::string&) override { return !cancelFetch; }
  bool cancelFetch = false;
  // Runs nothing and reports success, so a step that got as far as a command is expected to finish
  // with "end 0". The command is logged by its enum number, and expected lines have to be built
  // the same way.
  int RunConsoleCommand(ConsoleCommand command, const CommandLineOptions&) override {
    log.push_back("command " + std::to_string(static_cast<int>(command)));
    return 0;
  }
  void ShowMainWindow() override { log.push_back("main window"); }
  bool restartWorks = true;
  bool Restart(const std::string& path) override {
    log.push_back("restart " + path);
    // The step words its error message from errno, so a failing restart has to leave a known
    // reason behind, as a failed system call would.
    if (!restartWorks) errno = ENOEXEC;
    return restartWorks;
  }
  void End(int status) override {
    // Logged before the throw, otherwise the last line of every ended run would be missing.
    log.push_back("end " + std::to_string(status));
    throw Ended{status};
  }
};

// The parser writes usage and diagnostics through the library's message
// output, which a process without an application object must be given.
const bool kMessageOutputSet = [] {
  // Static because Set keeps the pointer, not a copy: the object must outlive the lambda. The
  // lambda runs while this file's constants are initialized, ahead of the tests.
  static wxMessageOutputStderr output;
  wxMessageOutput::Set(&output);
  return true;
}();

// Puts a program path in front, since the first argument is the program itself and not an option.
// The vector is taken by value, so the insert changes this function's own copy.
std::vector<std::string> Args(std::vector<std::string> rest) {
  rest.insert(rest.begin(), "/opt/ravelor/rvsetup.run");
  return rest;
}

// Each test runs in its own working directory with a fresh configuration, no
// real waits (they are recorded) and short network bounds.
class StartupTest : public ::testing::Test {
 protected:
  // Begins with the short network bounds and swaps only the sleep function, which notes the
  // milliseconds asked for and returns at once. The timing takes effect when the ScopedTiming
  // object is built, so it has to be complete by then.
  void SetUp() override {
    Timing timing = ShortNetworkTiming();
    timing.sleep = [this](Timing::ms d) { waits_.push_back(d.count()); };
    timing_ = std::make_unique<ScopedTiming>(timing);
  }

  // Runs the command line step to its end, whether it returns or throws Ended. The result is the
  // whole log so far, not just this call's lines: a test that compares the log of a second run
  // must clear it first.
  std::vector<std::string> RunStep(const std::vector<std::string>& arguments) {
    try {
      RunCommandLineStep(arguments, host_);
    } catch (const Ended&) {
    }
    return host_.log;
  }

  GlobalConfig& Config() { return host_.session.Config(); }

  // The order of these members matters. inDir_ is built from the path of dir_, so dir_ must come
  // first; destruction runs backwards, so inDir_ ends before the directory object it relies on.
  TempDir dir_;
  ScopedCurrentDir inDir_{dir_.path()};
  FakeHost host_;
  std::vector<long long> waits_;

 private:
  // Declared last so that it is destroyed first, while waits_, which its sleep function writes to,
  // still exists. A pointer because it can be made only in SetUp, once the timing has been put
  // together.
  std::unique_ptr<ScopedTiming> timing_;
};

// Has the form that FakeHost::ShowTitledMessage gives an error with a caption; a change to that
// format must be made here too.
const std::string kBadCommandLine = std::string("error \"Bad Command-line\": ") + kBadCommandLineText;

// A program file name with the running system's executable extension ("run"
// on Linux, "exe" on Windows).
std::string Program(const std::string& base) { return base + "." + GlobalConfig().GetExecutableExtension(); }

}  // namespace

TEST(CommandLine, ParsesTheOptionTable) {
  struct Case {
    std::vector<std::string> args;
    ParseResult result;
    ConsoleCommand command;
  };
  // Several rows give two commands at once and so fix which one wins: removing beats rolling back,
  // rolling back beats updating, updating beats checking, showing the agreement beats listing, and
  // listing beats adding a game. For example, "-u --rollback 1" is a rollback, yet "-r 1
  // --rollback 1" is a removal. "-r -1" shows that a negative number after -r is its value and not
  // another option.
  const Case cases[] = {
      {{}, ParseResult::NoArguments, ConsoleCommand::None},
      {{"-v"}, ParseResult::Parsed, ConsoleCommand::None},
      {{"-vv"}, ParseResult::Parsed, ConsoleCommand::None},
      {{"-vvvv"}, ParseResult::Parsed, ConsoleCommand::None},
      {{"--i-accept-the-rv-eula"}, ParseResult::Parsed, ConsoleCommand::None},
      {{"-ap", "/games/bf2"}, ParseResult::Parsed, ConsoleCommand::None},
      {{"-h"}, ParseResult::Help, ConsoleCommand::None},
      {{"--help"}, ParseResult::Help, ConsoleCommand::None},
      {{"-la"}, ParseResult::Parsed, ConsoleCommand::ListAbbreviations},
      {{"--list"}, ParseResult::Parsed, ConsoleCommand::List},
      {{"-u", "-r", "2"}, ParseResult::Parsed, ConsoleCommand::Remove},
      {{"-r", "-1"}, ParseResult::Parsed, ConsoleCommand::Remove},
      {{"-u"}, ParseResult::Parsed, ConsoleCommand::Update},
      {{"-ag", "bf2", "-l"}, ParseResult::Parsed, ConsoleCommand::List},
      {{"-l", "-e"}, ParseResult::Parsed, ConsoleCommand::ShowAgreement},
      {{"-ag", "bf2"}, ParseResult::Parsed, ConsoleCommand::AddGame},
      {{"-i-accept-the-rv-eula"}, ParseResult::SyntaxError, ConsoleCommand::None},
      {{"-x"}, ParseResult::SyntaxError, ConsoleCommand::None},
      {{"-r", "abc"}, ParseResult::SyntaxError, ConsoleCommand::None},
      {{"--rollback", "2"}, ParseResult::Parsed, ConsoleCommand::Rollback},
      {{"-u", "--rollback", "1"}, ParseResult::Parsed, ConsoleCommand::Rollback},
      {{"-r", "1", "--rollback", "1"}, ParseResult::Parsed, ConsoleCommand::Remove},
      {{"--rollback", "x"}, ParseResult::SyntaxError, ConsoleCommand::None},
      {{"-ag"}, ParseResult::SyntaxError, ConsoleCommand::None},
      {{"--check"}, ParseResult::Parsed, ConsoleCommand::Check},
      {{"--check", "--json"}, ParseResult::Parsed, ConsoleCommand::Check},
      {{"--check", "-u"}, ParseResult::Parsed, ConsoleCommand::Update},
      {{"--check", "-la"}, ParseResult::Parsed, ConsoleCommand::ListAbbreviations},
      {{"--json"}, ParseResult::Parsed, ConsoleCommand::None},
      // Long options only: the single-dash forms are unknown short names.
      {{"-check"}, ParseResult::SyntaxError, ConsoleCommand::None},
      {{"-json", "-l"}, ParseResult::SyntaxError, ConsoleCommand::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLineOptions options;
    EXPECT_EQ(ParseCommandLine(Args(c.args), options), c.result);
    // Checked after failed parses as well: a line with an error must not leave a command behind.
    // "-json -l" holds a valid -l, yet the choice has to be None.
    EXPECT_EQ(ChooseCommand(options), c.command);
  }
}

TEST(CommandLine, RandomDelayIsAFlagWithABoundedNumberOfSeconds) {
  struct Case {
    std::vector<std::string> args;
    ParseResult result;
    long delay;
    bool same;
  };
  // Both ends of the range are allowed: 0 and 86400 parse, while -1 and 86401 are syntax errors,
  // as are a word and a missing number.
  const Case cases[] = {
      {{"-u", "--random-delay", "900"}, ParseResult::Parsed, 900, false},
      {{"--check", "--random-delay", "0", "--same-delay"}, ParseResult::Parsed, 0, true},
      {{"-u", "--random-delay", "86400"}, ParseResult::Parsed, 86400, false},
      {{"-u", "--random-delay", "86401"}, ParseResult::SyntaxError, 0, false},
      {{"-u", "--random-delay", "-1"}, ParseResult::SyntaxError, 0, false},
      {{"-u", "--random-delay", "soon"}, ParseResult::SyntaxError, 0, false},
      {{"-u", "--random-delay"}, ParseResult::SyntaxError, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    CommandLineOptions options;
    ASSERT_EQ(ParseCommandLine(Args(c.args), options), c.result);
    // The delay and flag given in the rows that fail are fillers; what the options hold after a
    // syntax error is left open.
    if (c.result != ParseResult::Parsed) continue;
    EXPECT_EQ(options.randomDelay, c.delay);
    EXPECT_EQ(options.sameDelay, c.same);
  }
}

// The delay is a share of the whole range, set by a 64-bit number: 0 gives no wait, the largest
// value gives the full 600 seconds, and values between scale evenly.
TEST(CommandLine, TheStartDelayIsRandomOrTheSameOnEveryRunOfAMachine) {
  Timing timing;
  uint64_t random = 0;
  // Captured by reference, so assigning to random changes what the next StartDelay call draws
  // without installing the timing again.
  timing.random = [&random] { return random; };
  ScopedTiming scoped(timing);
  CommandLineOptions options;
  options.randomDelay = 600;
  // Random: anywhere from nothing to the whole delay.
  EXPECT_EQ(StartDelay(options, "0123"), Timing::ms(0));
  random = UINT64_MAX;
  EXPECT_EQ(StartDelay(options, "0123"), Timing::ms(600000));
  // A quarter of the number range has to give a quarter of the delay: 600000 ms / 4 = 150000 ms.
  random = UINT64_MAX / 4;
  EXPECT_EQ(StartDelay(options, "0123"), Timing::ms(150000));
  // The same: one machine's wait does not change from run to run, whatever
  // the random numbers, and machines wait differently.
  options.sameDelay = true;
  const Timing::ms first = StartDelay(options, "4f1c0a77e1b94f5bb9c0c1d2e3f40516");
  // A new random number must not move the wait of a machine with an identity. The value stays set
  // for the last check, where an empty identity falls back to the random share and 12345 decides
  // the result.
  random = 12345;
  EXPECT_EQ(StartDelay(options, "4f1c0a77e1b94f5bb9c0c1d2e3f40516"), first);
  EXPECT_LE(first, Timing::ms(600000));
  std::set<long long> waits;
  for (int machine = 0; machine < 20; ++machine)
    waits.insert(StartDelay(options, "machine " + std::to_string(machine)).count());
  // Leaves room for a few machines that happen to get the same wait: at least 16 different values
  // among 20 are enough. A function that ignored the identity would give just one.
  EXPECT_GT(waits.size(), 15u);
  for (const long long wait : waits) EXPECT_LE(wait, 600000);
  // Without an identity the wait is random.
  EXPECT_EQ(StartDelay(options, ""), ShareOf(Timing::ms(600000), 12345));
}

TEST(CommandLine, JsonIsAFlagBesideTheCommand) {
  CommandLineOptions options;
  ASSERT_EQ(ParseCommandLine(Args({"-l", "--json"}), options), ParseResult::Parsed);
  EXPECT_TRUE(options.json);
  EXPECT_FALSE(options.check);
  // Parses into the options object that still has json set from the first call. The checks below
  // hold only if parsing clears earlier results before it sets new ones.
  ASSERT_EQ(ParseCommandLine(Args({"--check"}), options), ParseResult::Parsed);
  EXPECT_FALSE(options.json);
  EXPECT_TRUE(options.check);
}

TEST(CommandLine, KeepsTheValuesAndFlags) {
  CommandLineOptions options;
  // The path has spaces and the UTF-8 bytes of an accented letter (c3 a9), and it must come
  // through byte for byte. The value after -r starts with a dash and must still be read as the
  // number -3.
  ASSERT_EQ(ParseCommandLine(Args({"-q", "--i-accept-the-rv-eula", "-ag", "bf2", "--add-game-path",
                                   "/games/Jeux \xc3\xa9t\xc3\xa9/Battlefield 2", "-r", "-3"}),
                             options),
            ParseResult::Parsed);
  EXPECT_TRUE(options.quiet);
  EXPECT_TRUE(options.acceptAgreement);
  EXPECT_EQ(options.addGameValue, "bf2");
  EXPECT_EQ(options.addGamePathValue, "/games/Jeux \xc3\xa9t\xc3\xa9/Battlefield 2");
  EXPECT_TRUE(options.remove);
  EXPECT_EQ(options.removeValue, -3);
}

// On Windows a short option may also start with "/"; on Linux such an
// argument is a value or a stray word, since paths start with "/" there.
TEST(CommandLine, SlashStartsShortOptionsOnlyUnderWindowsRules) {
  struct Case {
    std::vector<std::string> args;
    SystemRules rules;
    ParseResult result;
    ConsoleCommand command;
    std::string value;  // of -ag, or of -ap when -ag is absent
  };
  const SystemRules win = SystemRules::Windows, posix = SystemRules::Posix;
  // A slash stands for a single dash, not for two. "/i-accept-the-rv-eula" therefore fails under
  // the Windows rules just as "-i-accept-the-rv-eula" does in the option table. Paths that end in
  // a backslash must keep it.
  const Case cases[] = {
      {{"/la"}, win, ParseResult::Parsed, ConsoleCommand::ListAbbreviations, ""},
      {{"/l"}, win, ParseResult::Parsed, ConsoleCommand::List, ""},
      {{"/h"}, win, ParseResult::Help, ConsoleCommand::None, ""},
      {{"/u", "/q", "--i-accept-the-rv-eula"}, win, ParseResult::Parsed, ConsoleCommand::Update, ""},
      {{"/ag", "bf2", "-ap", "C:\\Games\\BF2\\"}, win, ParseResult::Parsed, ConsoleCommand::AddGame, "bf2"},
      {{"/ap", "C:\\Program Files\\EA GAMES\\"},
       win,
       ParseResult::Parsed,
       ConsoleCommand::None,
       "C:\\Program Files\\EA GAMES\\"},
      {{"/r", "2"}, win, ParseResult::Parsed, ConsoleCommand::Remove, ""},
      {{"-la"}, win, ParseResult::Parsed, ConsoleCommand::ListAbbreviations, ""},
      {{"/x"}, win, ParseResult::SyntaxError, ConsoleCommand::None, ""},
      {{"/i-accept-the-rv-eula"}, win, ParseResult::SyntaxError, ConsoleCommand::None, ""},
      {{"/la"}, posix, ParseResult::SyntaxError, ConsoleCommand::None, ""},
      {{"-ap", "/games/bf2"}, posix, ParseResult::Parsed, ConsoleCommand::None, "/games/bf2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args) + (c.rules == win ? " windows" : " posix"));
    CommandLineOptions options;
    // The rules are passed in rather than taken from the running system, so both sets are tested
    // on either one.
    EXPECT_EQ(ParseCommandLine(Args(c.args), options, c.rules), c.result);
    EXPECT_EQ(ChooseCommand(options), c.command);
    // With -ag present the -ap value of that row is not looked at. Rows with neither option expect
    // the path value to be empty.
    EXPECT_EQ(options.addGame ? options.addGameValue : options.addGamePathValue, c.value);
  }
}

// Only a display that is named is worth a word when it cannot be opened; the
// library's reason, however many lines it had, stays on that one line.
TEST(UnopenedDisplay, NamesTheDisplayThatWasSet) {
  struct Case {
    const char* display;
    const char* wayland;
    std::string reason;
    std::string line;
  };
  const std::string tail = "\" cannot be opened; going on without windows.\n";
  const std::string because = "\" cannot be opened (no screen; try later); going on without windows.\n";
  // The first display wins over the Wayland one when both are set, and an empty name counts as not
  // set. With no name there is no line at all, even if a reason was given. Runs of line breaks,
  // control characters and blanks in the reason shrink to one space, so "no screen;\r\n\x1b try
  // later" becomes "no screen; try later"; a reason of nothing but blanks loses its brackets too.
  const Case cases[] = {
      {nullptr, nullptr, "", ""},
      {"", "", "no screen", ""},
      {":7", nullptr, "", "rvsetup: the display \":7" + tail},
      {":7", "wayland-0", "", "rvsetup: the display \":7" + tail},
      {"", "wayland-0", "", "rvsetup: the display \"wayland-0" + tail},
      {":7", nullptr, "\n\t \n", "rvsetup: the display \":7" + tail},
      {":7", nullptr, "no screen;\ntry later\n", "rvsetup: the display \":7" + because},
      {":7", nullptr, "no screen;\r\n\x1b try later", "rvsetup: the display \":7" + because},
  };
  for (const Case& c : cases) EXPECT_EQ(UnopenedDisplayLine(c.display, c.wayland, c.reason), c.line);
}

TEST(ProgramName, OnlyTheBaseNameRvsetupRuns) {
  struct Case {
    const char* first;
    bool runs;
    bool handOver;
  };
  // Letter case counts, and for rvsetup the extension does not: "rvsetup" and "rvsetup.bin" both
  // run. A hand-over copy must match in name and extension, so "rvinstnew.exe" is none where the
  // extension is "run". Rows with false twice are programs that may neither run nor hand over.
  const Case cases[] = {
      {"/opt/ravelor/rvsetup.run", true, false},
      {"rvsetup", true, false},
      {"./rvsetup.bin", true, false},
      {"/opt/ravelor/RVSETUP.run", false, false},
      {"/opt/ravelor/rvsetup2.run", false, false},
      {"/opt/rvsetup.run/setup", false, false},
      {"/tmp/rvinstnew.run", false, true},
      {"rvinstnew.run", false, true},
      // Only the base name counts: a directory's name never makes a hand-over.
      {"/tmp/rvinstnew.run.old/rvsetup.run", true, false},
      {"/tmp/rvinstnew.run-backup/rvsetup.run", true, false},
      {"/tmp/rvinstnew.run/rvsetup.run", true, false},
      {"/tmp/old-rvinstnew.run", false, false},
      {"/tmp/rvinstnew.run.old", false, false},
      {"/tmp/rvinstnew.exe", false, false},
      {"/tmp/RVINSTNEW.run", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(HasProgramName(SplitProgramPath(c.first).name), c.runs);
    EXPECT_EQ(IsHandOverCopy(c.first, "run"), c.handOver);
  }
  EXPECT_EQ(RenameNoticeText("exe"),
            "ERROR:  Please rename the RVSetup executable to \"rvsetup.exe\" and run rvsetup from "
            "that location.");
}

// The Windows program splits its path by the Windows rules: the directory it
// moves to, the name rule and the hand-over test see the same parts there.
TEST(ProgramName, WindowsPathsSplitByTheWindowsRules) {
  struct Case {
    const char* first;
    const char* directory;
    const char* name;
    const char* extension;
    bool handOver;
  };
  // Splitting does not judge the name: "RVSETUP" and "rvsetup2" come back as written, and
  // HasProgramName decides later. Forward slashes separate as well, the extension is empty when
  // the name has no dot, and a bare file name gives an empty directory.
  const Case cases[] = {
      {"C:\\Program Files\\Ravelor\\rvsetup.exe", "C:\\Program Files\\Ravelor", "rvsetup", "exe", false},
      {"C:\\Ravelor\\RVSETUP.exe", "C:\\Ravelor", "RVSETUP", "exe", false},
      {"C:\\Ravelor\\rvsetup2.exe", "C:\\Ravelor", "rvsetup2", "exe", false},
      {"C:/Ravelor/rvsetup.exe", "C:/Ravelor", "rvsetup", "exe", false},
      {"rvsetup.exe", "", "rvsetup", "exe", false},
      {"\\\\server\\share\\rvsetup", "\\\\server\\share", "rvsetup", "", false},
      {"C:\\Temp\\rvinstnew.exe", "C:\\Temp", "rvinstnew", "exe", true},
      {"C:\\rvinstnew.exe.bak\\rvsetup.exe", "C:\\rvinstnew.exe.bak", "rvsetup", "exe", false},
      {"C:\\Temp\\rvinstnew.run", "C:\\Temp", "rvinstnew", "run", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // Passing the rules explicitly lets these paths be tested on Linux too, where a backslash
    // would otherwise not separate anything.
    const ProgramPath path = SplitProgramPath(c.first, SystemRules::Windows);
    EXPECT_EQ(path.directory, c.directory);
    EXPECT_EQ(path.name, c.name);
    EXPECT_EQ(path.extension, c.extension);
    EXPECT_EQ(IsHandOverCopy(c.first, "exe", SystemRules::Windows), c.handOver);
  }
  // Under the Linux rules a backslash is part of the name.
  EXPECT_EQ(SplitProgramPath("C:\\Ravelor\\rvsetup.exe", SystemRules::Posix).name, "C:\\Ravelor\\rvsetup");
}

TEST_F(StartupTest, InitStepMovesToTheProgramDirectoryAndRemovesALeftoverCopy) {
  const std::string sub = dir_.file("program dir");
  std::filesystem::create_directory(sub);
  WriteFile(sub + "/" + Program("rvinstnew"), "old copy");
  try {
    // True tells the caller to go on with the start. The step has by then changed the directory of
    // the whole process, which the check of current_path relies on.
    EXPECT_TRUE(RunInitStep({sub + "/" + Program("rvsetup")}, host_));
  } catch (const Ended&) {
    FAIL() << "ended";
  }
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(sub));
  EXPECT_FALSE(FileExists(sub + "/" + Program("rvinstnew")));
  EXPECT_TRUE(host_.log.empty());
}

TEST_F(StartupTest, InitStepRefusesAMisnamedProgram) {
  // A wrong name ends the run with status 0, after a notice that names the executable with this
  // system's extension.
  EXPECT_THROW(RunInitStep({dir_.file(Program("rvsetup2"))}, host_), Ended);
  EXPECT_EQ(host_.log, (std::vector<std::string>{
                           "error notice: " + RenameNoticeText(Config().GetExecutableExtension()), "end 0"}));
}

namespace {

// The names in a directory.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

TEST_F(StartupTest, NewCopyReplacesTheProgramAndRestartsIt) {
  // Started by a relative path from the parent directory: the copy must still
  // be found after the step has moved into the program's directory.
  const std::string sub = dir_.file("ravelor");
  std::filesystem::create_directory(sub);
  WriteFile(sub + "/" + Program("rvinstnew"), "new build");
  WriteFile(sub + "/" + Program("rvsetup"), "old build");
  // The first argument is relative to the temporary directory, which is the current one here.
  // Resolving it only after the move to "ravelor" would look for "ravelor/ravelor/..." and find
  // nothing.
  EXPECT_THROW(RunInitStep({"ravelor/" + Program("rvinstnew"), "-u"}, host_), Ended);
  EXPECT_EQ(ReadFile(sub + "/" + Program("rvsetup")), "new build");
  // The directory as the system gives it, then the system's separator.
  const std::string restarted =
      std::filesystem::path(sub).make_preferred().string() + test_platform::kSeparator + Program("rvsetup");
  // The fake restart returns, so the step goes on to end with status 0. The path handed to Restart
  // is absolute, although the program was started by a relative one.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"restart " + restarted, "end 0"}));
  // The run lock was free: no wait. Nothing but the run lock is left beside.
  EXPECT_EQ(waits_, std::vector<long long>{});
  // The copy that did the replacing is still there after a successful restart. It is the restarted
  // program's init step that removes it as a leftover.
  EXPECT_EQ(Names(sub), (std::set<std::string>{Program("rvinstnew"), Program("rvsetup"), kRunLockFileName}));
}

// The new copy waits, at most the hand-over wait, for the old process to let
// go of the run lock before it replaces the program.
TEST_F(StartupTest, NewCopyWaitsForTheRunLockBeforeReplacingTheProgram) {
  struct Case {
    const char* name;
    bool lettingGo;  // the holder ends at the first wait
    std::vector<long long> waits;
  };
  // The lock is tried again every 80 ms. If it is kept, 50 waits add up to 50 * 80 = 4000 ms, and
  // then the program is replaced all the same.
  const Case cases[] = {
      {"let go after one step", true, {80}},
      {"kept: the copy goes on after the wait", false, std::vector<long long>(50, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.log.clear();
    WriteFile(Program("rvinstnew"), "new build");
    WriteFile(Program("rvsetup"), "old build");
    // Made anew for each case, so a lock that was kept to the end goes with this object and the
    // next case starts with a free one.
    RunLock holder;
    ASSERT_TRUE(holder.Acquire(kRunLockFileName, Timing::ms(0)));
    std::vector<long long> waits;
    // A copy of the timing the fixture installed, with a sleep function of its own: the waits are
    // counted per case here and do not reach waits_.
    Timing timing = GetTiming();
    timing.sleep = [&](Timing::ms d) {
      waits.push_back(d.count());
      // When the copy is ready to replace the program, it must be the lock's.
      EXPECT_EQ(ReadFile(Program("rvsetup")), "old build");
      // Letting go inside the first wait plays an old process that ends meanwhile. The next try
      // gets the lock, which leaves a single wait of 80 ms.
      if (c.lettingGo) holder.Release();
    };
    ScopedTiming scoped(timing);
    EXPECT_THROW(RunInitStep({dir_.file(Program("rvinstnew"))}, host_), Ended);
    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(ReadFile(Program("rvsetup")), "new build");
    ASSERT_EQ(host_.log.size(), 2u);
    EXPECT_EQ(host_.log.back(), "end 0");
  }
}

// A copy that cannot take the program's place says why, removes itself,
// leaves the program as it was, starts nothing and ends with the
// update-failed status.
TEST_F(StartupTest, NewCopyThatCannotReplaceTheProgramStartsNothing) {
  // 200 KiB, well above the 64 KiB limit of the full disk case, so writing the new program fails
  // part of the way through.
  const std::string newBuild(200 * 1024, 'n');
  struct Case {
    const char* name;
    std::function<void()> prepare;  // sets the obstacle up
    std::function<void()> undo;
    std::function<void()> checkProgram;
  };
  const std::string program = Program("rvsetup");
  std::vector<Case> cases = {
      {"a directory holds the program's name", [&] { std::filesystem::create_directory(program); },
       [&] { std::filesystem::remove(program); },
       [&] { EXPECT_TRUE(std::filesystem::is_directory(program)); }},
  };
#ifndef _WIN32
  // A full disk: no file of this process may grow past 64 KiB.
  struct rlimit previous {};
  // Kept so that undo can restore it. Only the soft limit is lowered below, and a process may
  // raise that again up to its hard limit.
  getrlimit(RLIMIT_FSIZE, &previous);
  cases.push_back({"the disk is full",
                   [&] {
                     WriteFile(program, "old build");
                     // Going over the file size limit raises SIGXFSZ, which by default would kill
                     // the test process. When it is ignored, the write fails with an error that
                     // the step can report.
                     signal(SIGXFSZ, SIG_IGN);
                     struct rlimit small = previous;
                     small.rlim_cur = 64 * 1024;
                     ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
                   },
                   [&] {
                     setrlimit(RLIMIT_FSIZE, &previous);
                     signal(SIGXFSZ, SIG_DFL);
                     std::filesystem::remove(program);
                   },
                   [&] { EXPECT_EQ(ReadFile(program), "old build"); }});
#endif
  // Worked out before the steps run. Each of them moves to this same directory, so the path holds
  // for all cases.
  const std::string programFile =
      std::filesystem::current_path().make_preferred().string() + test_platform::kSeparator + program;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.log.clear();
    // Must come before prepare: under the lowered limit this 200 KiB file could not be written
    // either.
    WriteFile(Program("rvinstnew"), newBuild);
    c.prepare();
    EXPECT_THROW(RunInitStep({dir_.file(Program("rvinstnew")), "-u"}, host_), Ended);
    // Has to run before undo, which removes the very file or directory that is checked here.
    c.checkProgram();
    c.undo();
    ASSERT_EQ(host_.log.size(), 2u);
    // The system's reason differs between systems, so the expected text is made with an empty one
    // and cut at its empty brackets. The comparison covers what stands before them, and a further
    // check asks that the shown brackets are not empty.
    const std::string start = "error \"Update Error\": " + HandOverFailedText(programFile, "");
    const std::string& shown = host_.log[0];
    EXPECT_EQ(shown.substr(0, start.find(" ()")), start.substr(0, start.find(" ()"))) << shown;
    EXPECT_EQ(shown.find(" ()"), std::string::npos) << shown;  // the system's reason is given
    EXPECT_EQ(host_.log[1], "end " + std::to_string(kStatusUpdateFailed));
    // Nothing but the run lock is left: no copy, no scratch file.
    EXPECT_EQ(Names("."), std::set<std::string>{kRunLockFileName});
  }
}

TEST_F(StartupTest, NewCopyThatCannotRestartTheProgramSaysWhy) {
  WriteFile(Program("rvinstnew"), "new build");
  WriteFile(Program("rvsetup"), "old build");
  // The replacement itself works here and only the restart fails, with the ENOEXEC that
  // FakeHost::Restart leaves in errno.
  host_.restartWorks = false;
  EXPECT_THROW(RunInitStep({dir_.file(Program("rvinstnew"))}, host_), Ended);
  const std::string programFile = std::filesystem::current_path().make_preferred().string() +
                                  test_platform::kSeparator + Program("rvsetup");
  // The reason is the text for ENOEXEC, so the step has to pick up errno before another call can
  // overwrite it.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"restart " + programFile,
                                                 "error \"Update Error\": ERROR:  The updated RVSetup at " +
                                                     programFile + " could not be started (" +
                                                     std::strerror(ENOEXEC) + ").",
                                                 "end " + std::to_string(kStatusUpdateFailed)}));
  // Unlike after a successful restart, the copy removes itself, since no restarted program will do
  // it.
  EXPECT_FALSE(FileExists(Program("rvinstnew")));
}

TEST_F(StartupTest, CommandLineStepOutcomes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    FakeHost::Answer answer;
    std::vector<std::string> log;
  };
  const auto agree = FakeHost::Answer::Agree;
  const std::string list = "command " + std::to_string(static_cast<int>(ConsoleCommand::List));
  const std::string eula = "command " + std::to_string(static_cast<int>(ConsoleCommand::ShowAgreement));
  // Quiet ends with status 0 where the main window would open, but it does not skip the agreement.
  // Closing the agreement unanswered ends with 1 like declining it. Syntax errors end with 2
  // before the agreement is asked for, and -e shows the agreement text without asking, even beside
  // -l. Help leaves no line but "end 0", because its text goes through the message output and not
  // through the host.
  const Case cases[] = {
      {"no arguments", {}, agree, {"agreement", "main window"}},
      {"verbose", {"-vvv"}, agree, {"agreement", "main window"}},
      {"accepted", {"--i-accept-the-rv-eula"}, agree, {"main window"}},
      {"quiet accepted", {"-q", "--i-accept-the-rv-eula"}, agree, {"end 0"}},
      {"quiet", {"-q"}, agree, {"agreement", "end 0"}},
      {"path alone", {"-ap", "/games"}, agree, {"agreement", "main window"}},
      {"declined", {}, FakeHost::Answer::Decline, {"agreement", "end 1"}},
      {"closed unanswered", {}, FakeHost::Answer::CloseBox, {"agreement", "end 1"}},
      {"command", {"-l"}, agree, {"agreement", list, "end 0"}},
      {"agreement display skips the gate", {"-e", "-l"}, agree, {eula, "end 0"}},
      {"help", {"--help"}, agree, {"end 0"}},
      {"bad option", {"-x", "--i-accept-the-rv-eula"}, agree, {kBadCommandLine, "end 2"}},
      {"bad number", {"-r", "abc"}, agree, {kBadCommandLine, "end 2"}},
  };
  // With the file present, even an empty one, the step does not take this for a first run and
  // fetches nothing.
  WriteFile("rvgame.htm", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh configuration the acceptance from an earlier case would remain, and
    // "agreement" would be missing from the later logs.
    host_.session.ReplaceConfig();
    host_.log.clear();
    host_.answer = c.answer;
    EXPECT_EQ(RunStep(Args(c.args)), c.log);
  }
  // The wait before removing the leftovers of a self-update must not happen when there are none.
  EXPECT_TRUE(waits_.empty());
}

TEST_F(StartupTest, QuietOptionSetsTheFlag) {
  WriteFile("rvgame.htm", "");
  RunStep(Args({"-q", "--i-accept-the-rv-eula"}));
  // The step copies the options into the session's configuration, which is still there after the
  // run has ended.
  EXPECT_TRUE(Config().quiet);
  EXPECT_TRUE(Config().agreementAccepted);
}

// Scratch files of a killed run: beside the program's files, in the rv
// directories of the configured games, and old temporary files.
TEST_F(StartupTest, InitStepRemovesScratchFilesOfAKilledRun) {
  TempDir game, temp;
  // Points the temporary directory of the process at one of the test's own, so the step's search
  // does not touch the real one.
  EnvOverride tmpdir(test_platform::kTempVariable, temp.path());
  std::filesystem::create_directories(game.file("rv/htm"));
  // The game_os line below must name the system the test runs on, so the letter is taken from the
  // configuration.
  const std::string letter(1, Config().platformLetter);
  WriteFile(dir_.file("rvgame.htm"),
            "# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 " + letter + "\n");
  // rvgame.htm says that the game exists and this file says where it is installed. Both are needed
  // before the step knows which rv directories to search.
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + game.path() + "/\n");
  const std::vector<std::string> leftovers = {
      dir_.file(".rvuser.htm.rvsK1llEd"), game.file("rv/.rvcl.so.rvs000001"),
      game.file("rv/htm/.kc002345.htm.rvsAAAAAA"), temp.file("rvsOld123")};
  for (const std::string& path : leftovers) WriteFile(path, "half written");
  // In the temporary directory only old files are removed, so this one is set back 72 hours. The
  // other three were written a moment ago and must go regardless of their age.
  std::filesystem::last_write_time(temp.file("rvsOld123"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(72));
  try {
    EXPECT_TRUE(RunInitStep({dir_.file(Program("rvsetup"))}, host_));
  } catch (const Ended&) {
    FAIL() << "ended";
  }
  // Makes sure that the game was read. Otherwise files left in its directories would point to the
  // wrong cause.
  ASSERT_EQ(Config().configuredGames.size(), 1u);
  for (const std::string& path : leftovers) EXPECT_FALSE(FileExists(path)) << path;
  // The scratch file's name contains "rvuser.htm"; the real file beside it must survive.
  EXPECT_TRUE(FileExists(dir_.file("rvuser.htm")));
}

TEST_F(StartupTest, LeftoversOfASelfUpdateAreRemoved) {
  WriteFile("rvgame.htm", "");
  WriteFile(Program("rvinstnew"), "x");
  WriteFile("rvinstnew.zip", "x");
  RunStep(Args({"--i-accept-the-rv-eula"}));
  EXPECT_FALSE(FileExists(Program("rvinstnew")));
  EXPECT_FALSE(FileExists("rvinstnew.zip"));
  // One wait of 3000 ms serves both files: it is asked for once, not per file.
  EXPECT_EQ(waits_, std::vector<long long>{3000});
}

// A hand-over copy may be on its way while another copy runs an update (its
// self-update hands over to it): leftovers go only under the run lock.
TEST_F(StartupTest, LeftoversOfASelfUpdateStayWhileAnotherCopyHoldsTheRunLock) {
  WriteFile("rvgame.htm", "");
  const std::vector<std::string> leftovers = {Program("rvinstnew"), "rvinstnew.zip"};
  for (const std::string& name : leftovers) WriteFile(name, "x");
  RunLock other;
  // A second RunLock object counts as another holder even within one process, so no second program
  // is needed here.
  ASSERT_TRUE(other.Acquire(kRunLockFileName, Timing::ms(0)));
  try {
    EXPECT_TRUE(RunInitStep({dir_.file(Program("rvsetup"))}, host_));
  } catch (const Ended&) {
    FAIL() << "ended";
  }
  // The init step above and this step both find the lock taken. Each must leave the files alone
  // and still go on.
  RunStep(Args({"--i-accept-the-rv-eula"}));
  for (const std::string& name : leftovers) EXPECT_TRUE(FileExists(name)) << name;
  other.Release();
  // The same call as before, now with the lock free: only the lock can have made the difference.
  RunStep(Args({"--i-accept-the-rv-eula"}));
  for (const std::string& name : leftovers) EXPECT_FALSE(FileExists(name)) << name;
}

// Everything the program reads and writes is in its own directory: when that
// cannot be told or entered, it says so and ends, and stays where it was.
TEST_F(StartupTest, InitStepEndsWhenTheProgramDirectoryCannotBeEntered) {
  const std::string missing = dir_.file("gone");
  // An empty path gives no directory at all, while the second names one that does not exist. The
  // notice shows the directory only in the second case.
  for (const std::string& self : {std::string(), missing + "/" + Program("rvsetup")}) {
    SCOPED_TRACE(self);
    host_.log.clear();
    EXPECT_THROW(RunInitStep({self, "-u"}, host_), Ended);
    EXPECT_EQ(host_.log,
              (std::vector<std::string>{"error notice: " + NoOwnDirectoryText(self.empty() ? "" : missing),
                                        "end " + std::to_string(kStatusUpdateFailed)}));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_.path()));
  }
}

TEST_F(StartupTest, FirstRunFetchesTheConfigurationAfterTheAgreement) {
  UpdateServer server;
  const std::string config = "# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n";
  server.AddFile("downloads/rvgame.htm", config);
  // Declared after the server, so the override ends before the server it points to.
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());

  // The order is the point: nothing is fetched until the agreement has been accepted, and the
  // progress display closes before the main window opens.
  EXPECT_EQ(RunStep(Args({})),
            (std::vector<std::string>{"agreement", std::string("notice: ") + kFirstRunNotice,
                                      "progress shown", "progress gone", "main window"}));
  EXPECT_EQ(ReadFile("rvgame.htm"), config);
  // The fetched file is saved as served and also read in at once: the display name below comes
  // from it within the same run.
  EXPECT_TRUE(Config().globalConfigFetched);
  EXPECT_EQ(Config().GetDisplayName("bf2"), "Battlefield 2");
}

TEST_F(StartupTest, QuietFirstRunFetchesWithoutNotice) {
  UpdateServer server;
  server.AddFile("downloads/rvgame.htm", "# Latest versions of rvsetup\n");
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  // Quiet drops the first-run notice, but the progress calls still reach the host.
  EXPECT_EQ(RunStep(Args({"-q", "--i-accept-the-rv-eula"})),
            (std::vector<std::string>{"progress shown", "progress gone", "end 0"}));
  EXPECT_TRUE(FileExists("rvgame.htm"));
}

TEST_F(StartupTest, FailedFirstRunShowsTheErrorAndLeavesNoFile) {
  struct Case {
    const char* name;
    bool listening;
  };
  for (const Case& c : {Case{"no server", false}, Case{"file missing", true}}) {
    SCOPED_TRACE(c.name);
    host_.session.ReplaceConfig();
    host_.log.clear();
    UpdateServer server;
    // One case uses a loopback port on which nothing listens, so the connection fails. The other
    // reaches a server that does not have the file. Both must look the same to the user.
    EnvOverride servers(
        "RVSETUP_SECURITY_SERVERS",
        c.listening ? server.BaseUrl() : "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/");
    const std::vector<std::string> log = RunStep(Args({"--i-accept-the-rv-eula"}));
    // The notice, the two progress lines, the error and the end. The progress display has to close
    // on failure too, and before the error appears.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1], "progress shown");
    EXPECT_EQ(log[2], "progress gone");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the line and leaves the wording of the reason open.
    EXPECT_EQ(log[3].rfind("error notice: ERROR", 0), 0u) << log[3];
    // Scripts learn of it by the status; the window program ends with 0.
    EXPECT_EQ(log[4], "end 4");
    // A file left by a failed fetch would make the next start skip the fetch. The second case here
    // depends on this as well, as it shares the directory with the first.
    EXPECT_FALSE(FileExists("rvgame.htm"));
    EXPECT_FALSE(Config().globalConfigFetched);
  }
}

TEST_F(StartupTest, CanceledFirstRunFetchEndsLikeAFailedOne) {
  UpdateServer server;
  server.AddFile("downloads/rvgame.htm", "# Latest versions of rvsetup\n");
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  // The server does offer the file, so only the refusal from FetchProgress can end this fetch.
  host_.cancelFetch = true;
  EXPECT_EQ(RunStep(Args({"--i-accept-the-rv-eula"})),
            (std::vector<std::string>{std::string("notice: ") + kFirstRunNotice, "progress shown",
                                      "progress gone", "error notice: Update canceled.", "end 4"}));
  EXPECT_FALSE(FileExists("rvgame.htm"));
  EXPECT_FALSE(Config().globalConfigFetched);
}

TEST_F(StartupTest, HelpBadOptionsAndShowingTheAgreementNeverFetch) {
  UpdateServer server;
  server.AddFile("downloads/rvgame.htm", "# Latest versions of rvsetup\n");
  EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  EXPECT_EQ(RunStep(Args({"-h"})), std::vector<std::string>{"end 0"});
  host_.log.clear();
  EXPECT_EQ(RunStep(Args({"-x"})), (std::vector<std::string>{kBadCommandLine, "end 2"}));
  // Showing the agreement on a first run neither asks for it nor fetches.
  const std::string eula = "command " + std::to_string(static_cast<int>(ConsoleCommand::ShowAgreement));
  host_.log.clear();
  // If the agreement were asked for after all, this answer would show up as "agreement" and "end
  // 1" in the log.
  host_.answer = FakeHost::Answer::Decline;
  EXPECT_EQ(RunStep(Args({"-e"})), (std::vector<std::string>{eula, "end 0"}));
  // A server stands ready and rvgame.htm is missing, so a fetch by one of the three runs would
  // have left a request here.
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_FALSE(FileExists("rvgame.htm"));
}
