// The self-update inside an update run: a mirror that publishes a newer build
// of the program (a small test program standing in for it).
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "base/process.h"
#include "support/mirror_run.h"

namespace fs = std::filesystem;
using namespace test_modules;

namespace {

using test_platform::LetterText;

// The recorder program, and the name the self-update gives the new build, as
// this system names programs.
const std::string kRecorder = Path(kRecordArguments);
#ifdef _WIN32
const char kNewBuild[] = "rvinstnew.exe";
#else
const char kNewBuild[] = "rvinstnew.run";
#endif

// Where a self-update records the version it started a new build for.
const char kUpdatedToVariable[] = "RVSETUP_SELF_UPDATED_TO";

const std::vector<std::string> kArguments = {"/opt/ravelor/rvsetup.run", "-ap", "/games/with spaces/bf2",
                                             "--i-accept-the-rv-eula"};

class SelfUpdateTest : public MirrorRunTest {
 public:
  SelfUpdateTest() { session.SetArguments(kArguments); }

  int Newer() const { return Config().GetOwnVersion() + 1; }

  // The game bf2 and a build of the program named `program`.
  void PublishSetup(int version, const std::string& program) {
    Publish(GameManifest("bf2", "Battlefield 2") + "setup " + LetterText() + " " + std::to_string(version) +
            " " + program + "\n");
  }

  // The published rvsetup_md5 line changed by `edit`.
  void EditPublishedDigest(const std::function<std::string(std::string)>& edit) {
    std::string config = ReadFile(Served("rvgame.htm"));
    const size_t at = config.find("<p> rvsetup_md5 " + LetterText() + " ") + 18;
    config.replace(at, 32, edit(config.substr(at, 32)));
    WriteFile(Served("rvgame.htm"), config);
  }

#ifdef _WIN32
  // The new build starts beside this process and the run ends through the
  // ender; returns the status it ended with and what the build recorded once
  // it has written every argument (the bound only keeps a build that never
  // starts from hanging the test).
  int RunInChild(std::vector<std::string>& recorded) {
    const std::string record = work.file("record.txt");
    EnvOverride recordFile("RVTEST_RECORD_FILE", record);  // the new build inherits it
    // What the started self-update leaves in this process's environment.
    EnvOverride updatedTo(kUpdatedToVariable);
    int ended = -1;
    const ProcessEnder previous = SetProcessEnder([&ended](int status) { ended = status; });
    const int32_t result = Run();
    SetProcessEnder(previous);
    if (ended < 0)
      std::fprintf(stderr, "the run returned %d: %s\n", static_cast<int>(result), errorText.c_str());
    std::string text;
    for (int i = 0; ended >= 0 && i < 6000; ++i) {
      text = ReadFile(record);
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= kArguments.size()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // the recorder writes text
      recorded.push_back(line);
    }
    return ended < 0 ? 100 : ended;
  }

  // Removes the new build once the process started from it has gone.
  static void RemoveNewBuild() {
    std::error_code ec;
    for (int i = 0; i < 6000 && (fs::remove(kNewBuild, ec), fs::exists(kNewBuild)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
#else
  // Runs the update in a child process, which the started build replaces;
  // returns the child's exit status and what the build recorded.
  int RunInChild(std::vector<std::string>& recorded) {
    const std::string record = work.file("record.txt");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      setenv("RVTEST_RECORD_FILE", record.c_str(), 1);
      SetProcessEnder([](int status) { _exit(status); });
      const int32_t result = Run();
      std::fprintf(stderr, "the run returned %d: %s\n", static_cast<int>(result), errorText.c_str());
      _exit(100);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::istringstream lines(ReadFile(record));
    for (std::string line; std::getline(lines, line);) recorded.push_back(line);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static void RemoveNewBuild() { fs::remove(kNewBuild); }
#endif

  static bool Left(const char* name) { return fs::exists(name); }

  // A script build (as a published Linux build may be) that records its
  // arguments, and then the lines `extra` writes, to $RVTEST_RECORD_FILE.
  std::string RecordingScript(const std::string& extra = "") {
    const std::string script = work.file("record.sh");
    WriteFile(script, "#!/bin/sh\n{ for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done; " + extra +
                          "} > \"$RVTEST_RECORD_FILE\"\n");
    return script;
  }

  // Before each run the environment holds no version of an earlier update.
  EnvOverride updatedTo_{kUpdatedToVariable};
};

TEST_F(SelfUpdateTest, CheckedBuildIsStartedWithTheProgramArguments) {
  const auto same = [](std::string digest) { return digest; };
  struct Case {
    const char* name;
    std::function<std::string(std::string)> edit;
    std::string program;
  };
  std::vector<Case> cases = {
      {"digest as published", same, kRecorder},
      {"digest published in lower case",
       [](std::string digest) {
         for (char& c : digest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         return digest;
       },
       kRecorder},
  };
#ifndef _WIN32
  // Started by its name, the interpreter can open it, and it sees the name.
  cases.push_back({"script build", same, RecordingScript()});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublishSetup(Newer(), c.program);
    EditPublishedDigest(c.edit);
    NewProcess();
    WriteFile("rvinstnew.zip", "left over");
    server.ClearLog();
    std::vector<std::string> recorded;
    ASSERT_EQ(RunInChild(recorded), 0);
    std::vector<std::string> expected = kArguments;
    expected[0] = fs::current_path().string() + Config().PathSeparator() + kNewBuild;
    EXPECT_EQ(recorded, expected);
    // The build came from the archive's plain path, after the ".zip" form.
    const std::string path = "downloads/" + LetterText() + "/gui/rvsetup_" + std::to_string(Newer()) + ".zip";
    EXPECT_TRUE(Requested(path + ".zip"));
    EXPECT_TRUE(Requested(path));
    EXPECT_EQ(ReadFile(kNewBuild), ReadFile(c.program));
    EXPECT_FALSE(Left("rvinstnew.zip"));
    RemoveNewBuild();
  }
}

// Each program fetches the builds of its own kind: the window program those
// in the gui folder, the console-only one those in the cli folder, from a
// mirror that publishes both; and it starts only a build published as its
// own kind: the other kind's build served in its place is refused.
TEST_F(SelfUpdateTest, EachProgramFetchesAndStartsOnlyItsOwnKindOfBuild) {
  // The console-only build: another file than the window build, still a
  // program that runs (trailing bytes do not change what it does).
  const std::string consoleBuild = work.file("console_recorder");
  WriteFile(consoleBuild, ReadFile(kRecorder) + "console-only build");
  Publish(GameManifest("bf2", "Battlefield 2") + "setup " + LetterText() + " " + std::to_string(Newer()) +
          " " + kRecorder + "\nsetup-cli " + LetterText() + " " + std::to_string(Newer()) + " " +
          consoleBuild + "\n");
  const auto build = [this](const std::string& flavour) {
    return "downloads/" + LetterText() + "/" + flavour + "/rvsetup_" + std::to_string(Newer()) + ".zip";
  };
  const std::string windowZip =
      ReadFile(Served(LetterText() + "/gui/rvsetup_" + std::to_string(Newer()) + ".zip"));
  const std::string consoleZip =
      ReadFile(Served(LetterText() + "/cli/rvsetup_" + std::to_string(Newer()) + ".zip"));
  struct Case {
    const char* name;
    const char* flavour;
    const char* other;
    bool swapped;  // each folder serves the other kind's build
  };
  const Case cases[] = {
      {"window program", kWindowFlavour, kConsoleFlavour, false},
      {"console-only program", kConsoleFlavour, kWindowFlavour, false},
      {"window program given the console-only build", kWindowFlavour, kConsoleFlavour, true},
      {"console-only program given the window build", kConsoleFlavour, kWindowFlavour, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Served(LetterText() + "/gui/rvsetup_" + std::to_string(Newer()) + ".zip"),
              c.swapped ? consoleZip : windowZip);
    WriteFile(Served(LetterText() + "/cli/rvsetup_" + std::to_string(Newer()) + ".zip"),
              c.swapped ? windowZip : consoleZip);
    session.SetFlavour(c.flavour);
    NewProcess();
    server.ClearLog();
    fs::remove(work.file("record.txt"));  // what the case before started
    std::vector<std::string> recorded;
    const int status = RunInChild(recorded);
    EXPECT_TRUE(Requested(build(c.flavour)));
    EXPECT_FALSE(Requested(build(c.other)));
    EXPECT_FALSE(Requested(build(c.other) + ".zip"));
    if (c.swapped) {
      EXPECT_EQ(status, 100);  // the run returned: nothing was started
      EXPECT_TRUE(recorded.empty());
      EXPECT_FALSE(Left(kNewBuild));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(recorded.size(), kArguments.size());
    }
    RemoveNewBuild();
  }
}

// The configuration read at start (an unsigned local copy, or one older than
// what the servers now publish) names builds the fresh one no longer does:
// a build withdrawn since is not started under the new version's name.
TEST_F(SelfUpdateTest, WithdrawnBuildOfAnEarlierLoadIsRefused) {
  const std::string withdrawn = work.file("withdrawn_recorder");
  WriteFile(withdrawn, ReadFile(kRecorder) + "withdrawn build");
  PublishSetup(Newer(), withdrawn);
  WriteFile(work.file("local.htm"), ReadFile(Served("rvgame.htm")));
  const std::string zip = ReadFile(Served(LetterText() + "/gui/rvsetup_" + std::to_string(Newer()) + ".zip"));
  // Now the servers publish another build, but serve the withdrawn one.
  PublishSetup(Newer(), kRecorder);
  WriteFile(Served(LetterText() + "/gui/rvsetup_" + std::to_string(Newer()) + ".zip"), zip);

  NewProcess();
  std::string ignored;
  ASSERT_EQ(Config().Load(work.file("local.htm"), ignored), 0) << ignored;
  std::vector<std::string> recorded;
  EXPECT_EQ(RunInChild(recorded), 100);
  EXPECT_TRUE(recorded.empty());
  EXPECT_FALSE(Left(kNewBuild));
  RemoveNewBuild();
}

TEST_F(SelfUpdateTest, FailedSelfUpdateLeavesNothingAndTheNextRunFetchesAgain) {
  const struct {
    const char* name;
    std::function<void(SelfUpdateTest&)> breakMirror;
    const char* textPart;
    std::vector<long long> waits;
  } cases[] = {
      {"wrong digest",
       [](SelfUpdateTest& t) { t.EditPublishedDigest([](std::string) { return std::string(32, 'A'); }); },
       "The MD5 of the Downloaded RVSetup is incorrect",
       {4000, 4000, 6000}},
      {"wildcard digest",
       [](SelfUpdateTest& t) {
         t.EditPublishedDigest([](std::string) { return "*" + std::string(31, ' '); });
       },
       "The MD5 of the Downloaded RVSetup is incorrect",
       {4000, 4000, 6000}},
      {"archive missing",
       [](SelfUpdateTest& t) {
         fs::remove(t.Served(LetterText() + "/gui/rvsetup_" + std::to_string(t.Newer()) + ".zip"));
       },
       "rvsetup_",
       {4000}},
      // Published with its right digest, but not a program the system can start.
      {"build that cannot start",
       [](SelfUpdateTest& t) { t.PublishSetup(t.Newer(), Path(kNotALibrary)); },
       "ERROR:  The downloaded RVSetup could not be started (",
       {4000, 4000, 4000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublishSetup(Newer(), kRecorder);
    c.breakMirror(*this);
    // The next fetch of the global configuration names the running build only.
    // Written, not copied: mingw's copy_file does not overwrite an existing file.
    WriteFile(Served("newer.htm"), ReadFile(Served("rvgame.htm")));
    std::string current = ReadFile(Served("newer.htm"));
    const std::string newerLine = "<p> rvsetup_ver " + LetterText() + " " + std::to_string(Newer());
    current.replace(current.find(newerLine), newerLine.size(),
                    "<p> rvsetup_ver " + LetterText() + " " + std::to_string(Config().GetOwnVersion()));
    WriteFile(Served("current.htm"), current);
    server.Script("downloads/rvgame.htm", "file=downloads/newer.htm then file=downloads/current.htm");
    NewProcess();
    const std::string game = Configure("bf2", c.name);
    WriteFile("rvinstnew.zip", "left over");
    waits.clear();

    EXPECT_EQ(Run(), UpdateResult::SelfUpdateFailed);
    EXPECT_NE(errorText.find(c.textPart), std::string::npos) << errorText;
    EXPECT_EQ(waits, c.waits);
    EXPECT_TRUE(Reported("A new version of RVSetup is available.  Updating now..."));
    EXPECT_FALSE(Left(kNewBuild));
    EXPECT_FALSE(Left("rvinstnew.zip"));
    EXPECT_FALSE(fs::exists(game + "rv"));  // no game was touched
    EXPECT_FALSE(Config().globalConfigFetched);
    // Nothing was started: a later attempt may fetch the version again.
    EXPECT_EQ(std::getenv(kUpdatedToVariable), nullptr);

    server.ClearLog();
    EXPECT_EQ(Run(), UpdateResult::Ok) << errorText;
    EXPECT_TRUE(Requested("downloads/rvgame.htm"));
    server.ClearScripts();
  }
}

// Within one chain of starts a published version is fetched once: a
// restarted program still offered it (its build reports an older version)
// fails instead of fetching it again, while a greater version is fetched.
TEST_F(SelfUpdateTest, AChainOfStartsUpdatesOnceToAPublishedVersion) {
  PublishSetup(Newer(), kRecorder);
  const std::string build = "downloads/" + LetterText() + "/gui/rvsetup_" + std::to_string(Newer()) + ".zip";
  for (const int updatedTo : {Newer(), Newer() + 1}) {
    SCOPED_TRACE(updatedTo);
    EnvOverride variable(kUpdatedToVariable, std::to_string(updatedTo));
    NewProcess();
    server.ClearLog();
    EXPECT_EQ(Run(), UpdateResult::SelfUpdateFailed);
    EXPECT_EQ(errorText, "ERROR:  The newly installed RVSetup still reports version " +
                             std::to_string(Config().GetOwnVersion()) +
                             ", older than the published version " + std::to_string(Newer()) +
                             "; not updating again.");
    EXPECT_FALSE(Requested(build));
    EXPECT_FALSE(Requested(build + ".zip"));
    EXPECT_FALSE(Left(kNewBuild));
    // Compared once: nothing started later inherits the refusal.
    EXPECT_EQ(std::getenv(kUpdatedToVariable), nullptr);
  }

  // Updated to an older version before: this one is fetched and started.
  EnvOverride variable(kUpdatedToVariable, std::to_string(Newer() - 1));
  NewProcess();
  std::vector<std::string> recorded;
  ASSERT_EQ(RunInChild(recorded), 0);
  ASSERT_FALSE(recorded.empty());
  RemoveNewBuild();
}

#ifndef _WIN32
// The started build, and the program it restarts, learn which version the
// chain updated to.
TEST_F(SelfUpdateTest, TheStartedBuildInheritsTheVersionItWasStartedFor) {
  PublishSetup(Newer(), RecordingScript("printf '%s\\n' \"$" + std::string(kUpdatedToVariable) + "\"; "));
  std::vector<std::string> recorded;
  ASSERT_EQ(RunInChild(recorded), 0);
  ASSERT_EQ(recorded.size(), kArguments.size() + 1);
  EXPECT_EQ(recorded.front(), fs::current_path().string() + "/" + kNewBuild);
  EXPECT_EQ(recorded.back(), std::to_string(Newer()));
  RemoveNewBuild();
}
#endif

// Cancel pressed during one of the self-update's waits: the run ends as
// canceled (not as a failed self-update), nothing is started and nothing of
// the new build is left. The build published here could not start anyway,
// so a cancel that went unseen ends the run otherwise, in this process.
TEST_F(SelfUpdateTest, CancelDuringItsWaitsStartsNothing) {
  const struct {
    const char* name;
    size_t wait;  // canceled during this wait of the run (from 0)
    const char* lastText;
  } cases[] = {
      {"after the new-version notice", 0, "A new version of RVSetup is available.  Updating now..."},
      {"while the digest is checked", 1, "Checking MD5..."},
      {"before the restart", 2, "Restarting RV Setup..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublishSetup(Newer(), Path(kNotALibrary));
    NewProcess();
    const std::string game = Configure("bf2", c.name);
    server.ClearLog();
    waits.clear();
    cancel = false;
    duringWait = [&](Timing::ms) { cancel = cancel || waits.size() == c.wait + 1; };
    EXPECT_EQ(Run(), UpdateResult::Canceled);
    duringWait = nullptr;
    EXPECT_EQ(errorText, "Update canceled.");
    EXPECT_EQ(waits, std::vector<long long>(c.wait + 1, 4000));
    EXPECT_EQ(Texts().back(), c.lastText);
    // The gauge never goes back, also not at the checks after the waits.
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first) << i;
    const std::string path = "downloads/" + LetterText() + "/gui/rvsetup_" + std::to_string(Newer()) + ".zip";
    EXPECT_EQ(Requested(path), c.wait > 0);
    EXPECT_FALSE(Left(kNewBuild));
    EXPECT_FALSE(fs::exists(game + "rv"));
    EXPECT_EQ(std::getenv(kUpdatedToVariable), nullptr);
  }
}

TEST_F(SelfUpdateTest, MismatchReportsItsSteps) {
  PublishSetup(Newer(), kRecorder);
  EditPublishedDigest([](std::string) { return std::string(32, '0'); });
  EXPECT_EQ(Run(), UpdateResult::SelfUpdateFailed);
  const std::vector<std::pair<int, std::string>> expected = {
      {0, "Downloading rvgame.htm"},
      {0, "A new version of RVSetup is available.  Updating now..."},
      {0, "Downloading rvsetup_" + std::to_string(Newer()) + ".zip"},
      {90, "Checking MD5..."},
      {90, "The MD5 of the Downloaded RVSetup is incorrect; not updating..."}};
  std::vector<std::pair<int, std::string>> texts;
  for (const auto& report : reports)
    if (!report.second.empty()) texts.push_back(report);
  EXPECT_EQ(texts, expected);

  // Called on its own with nothing newer published, it does nothing.
  PublishSetup(Config().GetOwnVersion(), kRecorder);
  NewProcess();
  std::string ignored;
  ASSERT_EQ(Config().Load(Served("rvgame.htm"), ignored), 0);
  server.ClearLog();
  RVGameUpdater updater(session);
  EXPECT_EQ(updater.SelfUpdate(nullptr, errorText), UpdateResult::Ok);
  EXPECT_TRUE(server.Targets().empty());
}

}  // namespace
