// Whole update runs without a display against the loopback server: progress
// lines on a pipe, in place on a terminal, the result and its status, and the
// run lock between two copies.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/binary_patch.h"
#include "base/digest.h"
#include "base/minisign_crypto.h"
#include "config/global_config.h"
#include "engine/convert_htm.h"
#include "engine/failure_texts.h"
#include "program_run.h"
#include "publish/mirror_signing.h"
#include "self_update_mirror.h"
#include "support/mirror_publish.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/tool_run.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

// A game bf2 configured in the program's directory and published on a
// loopback mirror (which the program's directory's configuration comes from).
class HeadlessUpdateTest : public NoDisplayProgramTest {
 protected:
  void SetUp() override {
    NoDisplayProgramTest::SetUp();
    Publish();
    WriteFile(dir_.file("rvgame.htm"), ReadFile(server_.root() + "/downloads/rvgame.htm"));
    fs::create_directories(dir_.file("games/bf2"));
    WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + dir_.file("games/bf2/") + "\n");
  }
  // The game bf2 for this build, and optionally more manifest lines.
  void Publish(const std::string& extra = "") {
    ASSERT_EQ(PublishTestMirror(GameManifest("bf2", "Battlefield 2", "K L", BuildPlatformLetter()) + extra,
                                dir_.path(), server_.root()),
              "");
  }
  bool Installed() const {
    return FileExists(dir_.file("games/bf2/rv/rvcl.so")) && FileExists(dir_.file("games/bf2/rv/rvsv.so"));
  }

  // After it the program file holds `holds` (default: the build itself).
  void CheckSelfUpdateChain(const std::string& newBuild, std::string holds = "");

  UpdateServer server_;
  EnvOverride securityServers_{"RVSETUP_SECURITY_SERVERS", server_.BaseUrl()};
  EnvOverride fileServers_{"RVSETUP_FILE_SERVERS", server_.BaseUrl()};
};

// Where the log shows the program started twice with the start line
// `started` (and no third start): npos for a start that is missing.
std::pair<size_t, size_t> TwoStarts(const std::string& log, const std::string& started) {
  const size_t first = log.find(started);
  const size_t second = first == std::string::npos ? first : log.find(started, first + 1);
  if (second != std::string::npos) {
    EXPECT_EQ(log.find("] started:", second + 1), std::string::npos) << log;
  }
  return {first, second};
}

// Lines of text, split at line feeds.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

}  // namespace

TEST_F(HeadlessUpdateTest, OnAPipeEachNewTextIsOneLineThenTheResult) {
  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  EXPECT_TRUE(Installed());
  const std::string out = program_.Out();
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_NE(out.find("Finished With Update\nFinished with update.\n"), std::string::npos) << out;
  const auto lines = Lines(out);
  ASSERT_GT(lines.size(), 4u) << out;
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i], lines[i - 1]) << out;
  EXPECT_EQ(program_.Err(), "");
  // The log tells what was asked, fetched and installed, and the result.
  const std::string log = ReadFile(dir_.file("rvsetup.log"));
  for (const std::string& entry :
       {std::string("] started: ") + program_.path() + " -u " + kAccept + "\n",
        std::string("/downloads/rvgame.htm into rvgame.htm ("), std::string(" bytes)\n"),
        std::string("] installed " + dir_.file("games/bf2/rv/rvcl.so") + ", version 2345, digest "),
        std::string("] update result 0\n")})
    EXPECT_NE(log.find(entry), std::string::npos) << entry << " in\n" << log;

  // A second run finds every module up to date and installs nothing.
  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  EXPECT_NE(program_.Out().find("No New Updates\nNo new updates needed."), std::string::npos)
      << program_.Out();

  // Quiet: nothing at all.
  ASSERT_EQ(program_.Run({"-u", "-q", kAccept}), 0) << program_.Err();
  EXPECT_EQ(program_.Out() + program_.Err(), "");
}

TEST_F(HeadlessUpdateTest, ADamagedConfigurationIsFetchedAgainAndTheFirstRunInstallsTheGame) {
  const std::string fresh = ReadFile(server_.root() + "/downloads/rvgame.htm");
  const std::pair<const char*, std::string> damages[] = {
      {"garbage", "\x89PNG\r\n\x1a\n not a configuration"},
      {"a zero byte inside", std::string(fresh).insert(4, 1, '\0')},
      {"empty", ""},
  };
  for (const auto& [what, damaged] : damages) {
    SCOPED_TRACE(what);
    fs::remove_all(dir_.file("games/bf2"));
    fs::create_directories(dir_.file("games/bf2"));
    WriteFile(dir_.file("rvgame.htm"), damaged);
    ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
    EXPECT_TRUE(Installed());
    EXPECT_NE(program_.Out().find("Finished With Update\nFinished with update.\n"), std::string::npos)
        << program_.Out();
    EXPECT_EQ(ReadFile(dir_.file("rvgame.htm")), fresh);
    EXPECT_EQ(ReadFile(dir_.file("rvuser.htm")), "<p> game bf2 " + dir_.file("games/bf2/") + "\n");
  }
}

TEST_F(HeadlessUpdateTest, OnATerminalTheProgressIsOneLineRedrawn) {
  std::fflush(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execl(program_.path().c_str(), program_.path().c_str(), "-u", kAccept, static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string output;
  char buffer[4096];
  for (pollfd ready{terminal, POLLIN, 0}; poll(&ready, 1, 60000) > 0;) {
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;
    output.append(buffer, static_cast<size_t>(got));
  }
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  const size_t result = output.find("Finished With Update");
  ASSERT_NE(result, std::string::npos) << output;
  const std::string progress = output.substr(0, result);
  EXPECT_NE(progress.find("\r[##############################] 100%"), std::string::npos) << progress;
  // The progress is one line: only its end has a line break.
  EXPECT_EQ(progress.find('\n'), progress.size() - 1) << progress;
}

TEST_F(HeadlessUpdateTest, AFailedUpdateSaysWhyWithItsStatus) {
  server_.Script("downloads/bf2/rvsecsv.htm", "status=404");
  server_.Script("downloads/bf2/rvsecsv.htm.zip", "status=404");
  EXPECT_EQ(program_.Run({"-u", kAccept}), 4);
  EXPECT_FALSE(Installed());
  EXPECT_EQ(program_.Out().find("Finished"), std::string::npos) << program_.Out();
  EXPECT_NE(program_.Err().find("ERROR"), std::string::npos) << program_.Err();
  const std::string log = ReadFile(dir_.file("rvsetup.log"));
  EXPECT_NE(log.find("/downloads/bf2/rvsecsv.htm into "), std::string::npos) << log;
  EXPECT_NE(log.find("] update result "), std::string::npos) << log;
  EXPECT_EQ(log.find("] update result 0"), std::string::npos) << log;
  // Quiet: the status alone tells.
  EXPECT_EQ(program_.Run({"-u", "-q", kAccept}), 4);
  EXPECT_EQ(program_.Err(), "");
}

// Through the whole program: a module page cut at half is finished with a
// range request, costing little more than the page; a server that asks for
// a pause is waited out (the waits scaled as every wait of these runs); a
// missing file is not asked for again; and a page that changed between the
// tries is fetched whole, never spliced, and installs what was published.
TEST_F(HeadlessUpdateTest, CutPagesAreContinuedBusyServersWaitedOutAndMissingFilesNotAskedAgain) {
  std::vector<std::string> pages;  // request paths of the game's module pages
  for (const auto& entry : fs::directory_iterator(server_.root() + "/downloads/bf2")) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".htm") == 0 && name != "rvsecsv.htm")
      pages.push_back("/downloads/bf2/" + name);
  }
  ASSERT_FALSE(pages.empty());
  const auto countOf = [this](const std::string& path) {
    const auto targets = server_.Targets();
    return std::count(targets.begin(), targets.end(), path);
  };
  struct Case {
    const char* behaviour;  // of every page
    bool ranged;            // the last request of each page asked for the rest
    double mostServed;      // bytes served of each page, in pages
    const char* logged;     // in the run log
  };
  const Case cases[] = {
      {"cut=half then", true, 1.6, " bytes kept)"},
      // (the test server sends the file with its 503 as well)
      {"status=503 retry-after=2 then", false, 2.0, "trying again in 20 ms after: "},
      {"cut=half etag=\"before\" then", true, 2.1, " bytes kept)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    fs::remove_all(dir_.file("games/bf2"));
    fs::create_directories(dir_.file("games/bf2"));
    fs::remove(dir_.file("rvsetup.log"));
    server_.ClearLog();
    for (const std::string& page : pages) server_.Script(page, c.behaviour);
    ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
    EXPECT_TRUE(Installed());
    const std::string log = ReadFile(dir_.file("rvsetup.log"));
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    for (const std::string& page : pages) {
      SCOPED_TRACE(page);
      const auto size = fs::file_size(server_.root() + page);
      EXPECT_LE(static_cast<double>(server_.BytesServed(page)), c.mostServed * static_cast<double>(size));
      EXPECT_EQ(countOf(page), 2);
      LoggedRequest last;
      for (const LoggedRequest& request : server_.Requests())
        if (request.Target() == page) last = request;
      EXPECT_EQ(last.Header("Range"), c.ranged ? "bytes=" + std::to_string(size / 2) + "-" : "");
    }
  }

  // A missing file is asked for once in a run.
  fs::remove_all(dir_.file("games/bf2"));
  fs::create_directories(dir_.file("games/bf2"));
  fs::remove(dir_.file("rvsetup.log"));
  server_.ClearLog();
  server_.Script("downloads/bf2/rvsecsv.htm", "status=404");
  server_.Script("downloads/bf2/rvsecsv.htm.zip", "status=404");
  EXPECT_EQ(program_.Run({"-u", kAccept}), 4);
  EXPECT_EQ(countOf("/downloads/bf2/rvsecsv.htm"), 1);
  EXPECT_EQ(ReadFile(dir_.file("rvsetup.log")).find("trying again"), std::string::npos);
}

// A scheduled run waits before its first request: with --same-delay the same
// time on every run of this machine, never more than asked (the waits scaled
// as every wait of these runs: 2 s are 20 ms here).
TEST_F(HeadlessUpdateTest, ARandomDelayComesBeforeTheFirstRequestAndCanBeTheSameOnEveryRun) {
  const auto delayOf = [this]() {
    const std::string log = ReadFile(dir_.file("rvsetup.log"));
    const size_t wait = log.find("] waiting ");
    EXPECT_NE(wait, std::string::npos) << log;
    EXPECT_LT(wait, log.find("] fetch")) << log;
    return wait == std::string::npos ? -1 : std::stoll(log.substr(wait + 10));
  };
  std::vector<long long> delays;
  for (int run = 0; run < 2; ++run) {
    fs::remove(dir_.file("rvsetup.log"));
    ASSERT_EQ(program_.Run({"-u", "-q", kAccept, "--random-delay", "2", "--same-delay"}), 0)
        << program_.Err();
    delays.push_back(delayOf());
  }
  EXPECT_EQ(delays[0], delays[1]);
  EXPECT_GE(delays[0], 0);
  EXPECT_LE(delays[0], 20);
  fs::remove(dir_.file("rvsetup.log"));
  ASSERT_EQ(program_.Run({"--check", "-q", kAccept, "--random-delay", "1"}), 0) << program_.Err();
  EXPECT_LE(delayOf(), 10);
  // A delay out of bounds is a bad command line.
  EXPECT_EQ(program_.Run({"-u", kAccept, "--random-delay", "90000"}), 2);
  EXPECT_EQ(program_.Run({"--help"}), 0);
  EXPECT_NE(program_.Err().find("--random-delay"), std::string::npos) << program_.Err();
  EXPECT_NE(program_.Err().find("--same-delay"), std::string::npos) << program_.Err();
}

// Whoever can write a game directory could put a link at its "rv" and send
// the installation anywhere: the run refuses it with the update-failed
// status and writes nothing through it.
TEST_F(HeadlessUpdateTest, ALinkAtTheModuleDirectoryFailsTheRunAndNothingGoesThroughIt) {
  TempDir elsewhere;
  fs::create_directory_symlink(elsewhere.path(), dir_.file("games/bf2/rv"));
  EXPECT_EQ(program_.Run({"-u", kAccept}), 4);
  EXPECT_NE(program_.Err().find("ERROR:  \"" + dir_.file("games/bf2/rv/") +
                                "\" is a link, not a directory, and the update does not follow links there."),
            std::string::npos)
      << program_.Err();
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));
  EXPECT_TRUE(fs::is_symlink(dir_.file("games/bf2/rv")));
  EXPECT_NE(ReadFile(dir_.file("rvsetup.log")).find("] update result 116: ERROR:  \""), std::string::npos);
}

TEST_F(HeadlessUpdateTest, WithAPinnedKeyARefusedFileSaysWhichAndWhyWithTheUpdateFailedStatus) {
  EnvOverride home("HOME", dir_.file("home"));  // the record of accepted files is the test's own
  fs::create_directories(dir_.file("home"));
  MirrorSigning signing;
  signing.key = NewSecretKey();
  std::string reason;
  for (const char* path : {"downloads/rvgame.htm", "downloads/bf2/rvsecsv.htm"})
    ASSERT_TRUE(SignTreeFile(server_.root(), path, signing, reason)) << reason;
  WriteFile(dir_.file("rvsetup.pub"), FormatPublicKeyFile(PublicKeyOf(signing.key)));
  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  EXPECT_TRUE(Installed());

  // One byte of the security information changed on the way.
  fs::remove_all(dir_.file("games/bf2"));
  fs::create_directories(dir_.file("games/bf2"));
  const std::string served = server_.root() + "/downloads/bf2/rvsecsv.htm";
  std::string text = ReadFile(served);
  text[text.find("2345")] = '9';
  WriteFile(served, text);
  EXPECT_EQ(program_.Run({"-u", kAccept}), 4);
  EXPECT_FALSE(Installed());
  EXPECT_NE(program_.Err().find("Signature Refused"), std::string::npos) << program_.Err();
  EXPECT_NE(
      program_.Err().find("/downloads/bf2/rvsecsv.htm\" from the update server was refused: its content "
                          "does not match its signature."),
      std::string::npos)
      << program_.Err();

  // A first run whose configuration is unsigned leaves none behind.
  fs::remove(dir_.file("rvgame.htm"));
  fs::remove(server_.root() + "/downloads/rvgame.htm.minisig");
  EXPECT_EQ(program_.Run({"-u", kAccept}), 4);
  EXPECT_FALSE(FileExists(dir_.file("rvgame.htm")));
  EXPECT_NE(program_.Err().find("/downloads/rvgame.htm\" from the update server was refused: no signature"),
            std::string::npos)
      << program_.Err();
}

TEST_F(HeadlessUpdateTest, OfTwoCopiesStartedTogetherOneUpdatesTheOtherSaysTheLockIsHeld) {
  // Waits long enough for a slow body, but a held lock is given up after 0.5 s.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.05");
  EnvOverride rate("RVSETUP_MIN_TRANSFER_RATE", "1");
  server_.Script("downloads/rvgame.htm", "chunk=10 slow=100");
  ProgramRun second(dir_, "rvsetup.run");
  program_.Start({"-u", kAccept});
  second.Start({"-u", kAccept});
  const int first = program_.Wait(std::chrono::seconds(60));
  const int other = second.Wait(std::chrono::seconds(60));
  const bool firstWon = first == 0;
  EXPECT_EQ(std::min(first, other), 0) << program_.Err() << second.Err();
  EXPECT_EQ(std::max(first, other), 6) << program_.Err() << second.Err();
  const ProgramRun& loser = firstWon ? second : program_;
  EXPECT_EQ(loser.Out(), "");
  EXPECT_NE(loser.Err().find("Another Update is Running"), std::string::npos) << loser.Err();
  EXPECT_TRUE(Installed());
}

// The whole chain with the given published build (a compiled program or a
// script), offered once.
void HeadlessUpdateTest::CheckSelfUpdateChain(const std::string& newBuild, std::string holds) {
  if (holds.empty()) holds = newBuild;
  // Time-outs that a busy machine does not reach while the server sends the
  // build (at 0.01 its 60 ms answer time-out counted as a missing file).
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.25");
  const int own = GlobalConfig().GetOwnVersion();
  Publish(ProgramBuildLine(own + 1, newBuild));
  const std::string current = OfferNewerBuildOnce(server_, own);
  ASSERT_FALSE(current.empty());
  WriteFile(dir_.file("rvgame.htm"), current);

  // The old copy downloads the newer build and starts it as rvinstnew.run,
  // which copies itself over rvsetup.run and starts that: each start replaces
  // the process, so the status is the restarted program's.
  const std::vector<std::string> arguments = {kAccept, "-u", "-ap", "/games/with spaces/bf2"};
  program_.Start(arguments);
  ASSERT_EQ(program_.Wait(std::chrono::seconds(180)), 0) << program_.Out() << program_.Err();
  EXPECT_TRUE(Installed());
  EXPECT_EQ(program_.Err(), "");
  // Both runs' progress, the hand-over between them, and the second run's
  // result at the end.
  const std::string out = program_.Out();
  const size_t restarting = out.find("Restarting RV Setup...\n");
  ASSERT_NE(restarting, std::string::npos) << out;
  const std::string result = "Finished With Update\nFinished with update.\n";
  ASSERT_GE(out.size(), result.size()) << out;
  EXPECT_EQ(out.substr(out.size() - result.size()), result) << out;
  EXPECT_EQ(out.find("Finished With Update"), out.size() - result.size()) << out;

  // The log: two starts with the same arguments, the new build fetched by
  // the first, the modules installed and the result by the second.
  const std::string log = ReadFile(dir_.file("rvsetup.log"));
  std::string started = "] started: " + program_.path();
  for (const std::string& argument : arguments) started += " " + argument;
  started += "\n";
  const auto [first, second] = TwoStarts(log, started);
  ASSERT_NE(second, std::string::npos) << log;
  const std::string archive = ProgramBuildTarget(own + 1);
  const size_t fetched = log.find(archive + " into rvinstnew.run (");
  EXPECT_TRUE(fetched > first && fetched < second) << log;
  const size_t installed = log.find("] installed " + dir_.file("games/bf2/rv/rvcl.so") + ", version 2345");
  EXPECT_TRUE(installed != std::string::npos && installed > second) << log;
  EXPECT_NE(log.find("] update result 0\n", second), std::string::npos) << log;
  EXPECT_EQ(log.find("] update result"), log.rfind("] update result")) << log;

  // Nothing of the hand-over is left, and the program file is the new build.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().filename().string().rfind("rvinstnew.", 0), 0u) << entry.path();
  EXPECT_EQ(ReadFile(program_.path()), ReadFile(holds));
  int configurations = 0, builds = 0;
  for (const std::string& target : server_.Targets()) {
    configurations += target == "/downloads/rvgame.htm" ? 1 : 0;
    builds += target.find("/rvsetup_") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(configurations, 2);
  EXPECT_GE(builds, 1);
}

TEST_F(HeadlessUpdateTest, TheSelfUpdateChainRestartsWithTheSameArgumentsAndFinishesTheUpdate) {
  const TempDir scratch;
  const std::string newBuild = StrippedProgram(scratch.path());
  ASSERT_FALSE(newBuild.empty());
  CheckSelfUpdateChain(newBuild);
}

TEST_F(HeadlessUpdateTest, AScriptBuildHandsOverLikeACompiledOne) {
  const TempDir scratch;
  const std::string program = StrippedProgram(scratch.path());
  ASSERT_FALSE(program.empty());
  CheckSelfUpdateChain(ScriptBuild(scratch.path(), program), program);
}

// A build published as newer that still reports the running version: the
// restarted program is offered it again, and says so instead of fetching it
// once more.
TEST_F(HeadlessUpdateTest, ABuildThatReportsTheSameVersionIsFetchedOnce) {
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.25");
  const int own = GlobalConfig().GetOwnVersion();
  const TempDir scratch;
  const std::string newBuild = StrippedProgram(scratch.path());
  ASSERT_FALSE(newBuild.empty());
  Publish(ProgramBuildLine(own + 1, newBuild));
  WriteFile(dir_.file("rvgame.htm"), ReadFile(server_.root() + "/downloads/rvgame.htm"));

  const std::vector<std::string> arguments = {kAccept, "-u"};
  program_.Start(arguments);
  ASSERT_EQ(program_.Wait(std::chrono::seconds(180)), 4) << program_.Out() << program_.Err();
  EXPECT_NE(program_.Err().find("ERROR:  The newly installed RVSetup still reports version " +
                                std::to_string(own) + ", older than the published version " +
                                std::to_string(own + 1) + "; not updating again."),
            std::string::npos)
      << program_.Err();
  EXPECT_FALSE(Installed());
  EXPECT_EQ(ReadFile(program_.path()), ReadFile(newBuild));
  // Two starts: the first and the one restarted after the hand-over.
  const std::string log = ReadFile(dir_.file("rvsetup.log"));
  const std::string started = "] started: " + program_.path() + " " + kAccept + " -u\n";
  const auto [first, second] = TwoStarts(log, started);
  ASSERT_NE(second, std::string::npos) << log;
  const std::string archive = ProgramBuildTarget(own + 1);
  int fetched = 0;
  for (const std::string& target : server_.Targets()) fetched += target == archive ? 1 : 0;
  EXPECT_EQ(fetched, 1);
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_NE(entry.path().filename().string().rfind("rvinstnew.", 0), 0u) << entry.path();
}

namespace {

// Every file below the game directory with its bytes.
std::map<std::string, std::string> GameFiles(const std::string& gameDir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(gameDir))
    files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<directory>";
  return files;
}

}  // namespace

TEST_F(HeadlessUpdateTest, CheckTellsWhatWaitsByItsStatusAndChangesNothing) {
  // Five runs: at 0.01 a loopback answer on a busy machine can miss its 60 ms.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  const std::string game = dir_.file("games/bf2/");
  const std::string list = UserList();
  const auto empty = GameFiles(game);
  EXPECT_EQ(program_.Run({"--check", kAccept}), 5) << program_.Err();
  const std::string waiting = program_.Out();
  EXPECT_EQ(waiting.rfind("Update Check\nUpdates are waiting:\n", 0), 0u) << waiting;
  for (const char* kind : {"client: installed none, newest 2345", "agent: installed none, newest 12",
                           "server: installed none, newest 3001"})
    EXPECT_NE(waiting.find("  bf2 " + game + " " + kind + "\n"), std::string::npos) << kind << " in\n"
                                                                                    << waiting;
  EXPECT_EQ(program_.Err(), "");
  EXPECT_EQ(GameFiles(game), empty);
  EXPECT_EQ(UserList(), list);
  EXPECT_NE(ReadFile(dir_.file("rvsetup.log")).find("] check result 0, status 5\n"), std::string::npos);

  // Quiet: the status alone tells.
  EXPECT_EQ(program_.Run({"--check", "-q", kAccept}), 5);
  EXPECT_EQ(program_.Out() + program_.Err(), "");

  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  const auto installed = GameFiles(game);
  EXPECT_EQ(program_.Run({"--check", kAccept}), 0) << program_.Err();
  EXPECT_EQ(program_.Out(), "Update Check\nNo updates are waiting.\n");
  EXPECT_EQ(GameFiles(game), installed);
}

TEST_F(HeadlessUpdateTest, CheckThatCannotTellSaysWhyWithTheUpdateFailedStatus) {
  server_.Script("downloads/bf2/rvsecsv.htm", "status=404");
  server_.Script("downloads/bf2/rvsecsv.htm.zip", "status=404");
  EXPECT_EQ(program_.Run({"--check", kAccept}), 4);
  EXPECT_EQ(program_.Out(), "");
  const std::string err = program_.Err();
  EXPECT_EQ(err.rfind("Update Check Failed\nERROR:", 0), 0u) << err;
  EXPECT_NE(err.find("bf2/rvsecsv.htm\" is missing"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir_.file("games/bf2/rv")));
}

namespace {

using nlohmann::json;

// Standard output of the last run as one JSON document (an exception,
// failing the test, when it is anything else).
json Document(const ProgramRun& program) {
  try {
    return json::parse(program.Out());
  } catch (const json::exception& e) {
    ADD_FAILURE() << e.what() << " in\n" << program.Out();
    return json();
  }
}

}  // namespace

TEST_F(HeadlessUpdateTest, JsonDocumentsOfListsCheckAndUpdate) {
  const std::string game = dir_.file("games/bf2/");
  const json notInstalled = {
      {"rvcl", nullptr}, {"rvcls", nullptr}, {"rvag", nullptr}, {"rvags", nullptr}, {"rvsv", nullptr}};
  const json installed = {{"rvcl", 2345}, {"rvcls", 2345}, {"rvag", 12}, {"rvags", 12}, {"rvsv", 3001}};
  auto listed = [&](const json& versions) {
    return json{{"command", "list"},
                {"games",
                 {{{"index", 1},
                   {"abbreviation", "bf2"},
                   {"path", game},
                   {"installed", versions},
                   {"held", json::array()}}}}};
  };

  ASSERT_EQ(program_.Run({"-l", "--json", kAccept}), 0) << program_.Err();
  EXPECT_EQ(Document(program_), listed(notInstalled));
  ASSERT_EQ(program_.Run({"-la", "--json", kAccept}), 0) << program_.Err();
  EXPECT_EQ(Document(program_),
            (json{{"command", "list-abbreviations"},
                  {"supportedGames", {{{"abbreviation", "bf2"}, {"name", "Battlefield 2"}}}}}));

  EXPECT_EQ(program_.Run({"--check", "--json", kAccept}), 5) << program_.Err();
  json check = Document(program_);
  EXPECT_EQ(check["command"], "check");
  EXPECT_EQ(check["result"], 0);
  EXPECT_EQ(check["status"], 5);
  EXPECT_EQ(check["updatesWaiting"], true);
  EXPECT_EQ(check["program"]["newer"], false);
  ASSERT_EQ(check["games"].size(), 1u) << check;
  EXPECT_EQ(check["games"][0]["path"], game);
  EXPECT_EQ(check["games"][0]["installed"], notInstalled);
  EXPECT_EQ(check["games"][0]["changes"],
            (json{{{"module", "client"}, {"installed", nullptr}, {"newest", 2345}, {"held", false}},
                  {{"module", "agent"}, {"installed", nullptr}, {"newest", 12}, {"held", false}},
                  {{"module", "server"}, {"installed", nullptr}, {"newest", 3001}, {"held", false}}}));
  EXPECT_EQ(check["games"][0]["held"], json::array());
  EXPECT_FALSE(fs::exists(game + "rv"));

  ASSERT_EQ(program_.Run({"-u", "--json", kAccept}), 0) << program_.Err();
  const json update = Document(program_);
  EXPECT_EQ(update["command"], "update");
  EXPECT_EQ(update["result"], 0);
  EXPECT_EQ(update["status"], 0);
  EXPECT_EQ(update["text"], "Finished with update.");
  EXPECT_FALSE(update.contains("error"));
  // In the order the files are read.
  json files = json::array();
  for (const char* file : {"rvcl", "rvcls", "rvag", "rvags", "rvsv"})
    files.push_back({{"index", 1},
                     {"abbreviation", "bf2"},
                     {"path", game},
                     {"file", file},
                     {"previous", nullptr},
                     {"version", installed[file]}});
  EXPECT_EQ(update["installed"], files) << update;
  json games = update["games"];
  EXPECT_EQ(games[0]["outcome"], "updated") << update;
  games[0].erase("outcome");
  EXPECT_EQ(games, listed(installed)["games"]);

  ASSERT_EQ(program_.Run({"-u", "--json", kAccept}), 0) << program_.Err();
  EXPECT_EQ(Document(program_)["installed"], json::array());
  EXPECT_EQ(Document(program_)["games"][0]["outcome"], "up to date");
  EXPECT_EQ(program_.Run({"--check", "--json", kAccept}), 0) << program_.Err();
  check = Document(program_);
  EXPECT_EQ(check["updatesWaiting"], false);
  EXPECT_EQ(check["games"][0]["changes"], json::array());
  EXPECT_EQ(check["games"][0]["installed"], installed);
  ASSERT_EQ(program_.Run({"-l", "--json", kAccept}), 0) << program_.Err();
  EXPECT_EQ(Document(program_), listed(installed));
}

// A held module is left as it is while the others of its game update; the
// list, the check and their documents say it is held, and a check where only
// held modules wait ends 0. Released, the next run updates it. Holds belong
// to the entry (abbreviation and directory), not to its position.
TEST_F(HeadlessUpdateTest, HeldModulesWaitForTheirRelease) {
  // Many runs: time-outs that a busy machine does not reach.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  using namespace test_modules;
  const std::string game = dir_.file("games/bf2/");
  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  auto installed = [&](const char* file) {
    EXPECT_EQ(program_.Run({"-l", "--json", kAccept}), 0) << program_.Err();
    return Document(program_)["games"][0]["installed"][file];
  };
  ASSERT_EQ(installed("rvcl"), 2345);

  // The next set: a newer client and agent.
  const std::string own = "module bf2 " + std::string(1, BuildPlatformLetter()) + " ";
  ASSERT_EQ(PublishTestMirror("game bf2 \"Battlefield 2\" K L\n" + own + "C 2346 " + Path(kClient2346) +
                                  "\n" + own + "A 13 " + Path(kAgent13) + "\n" + own + "S 3001 " +
                                  Path(kServer3001) + "\n",
                              dir_.path(), server_.root()),
            "");

  ASSERT_EQ(program_.Run({"--hold", "1:client", kAccept}), 0) << program_.Err();
  EXPECT_NE(program_.Out().find("Modules Held\n"), std::string::npos) << program_.Out();
  EXPECT_NE(program_.Out().find("(v2.345 | A12)  (v3.001 | A12 | C2.345)  held: client\n"), std::string::npos)
      << program_.Out();
  EXPECT_EQ(ReadFile(dir_.file("rvhold.htm")), "<p> hold client bf2 " + game + "\n");
  EXPECT_EQ(fs::status(dir_.file("rvhold.htm")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(program_.Run({"-l", kAccept}), 0) << program_.Err();
  EXPECT_NE(program_.Out().find("  held: client\n"), std::string::npos) << program_.Out();

  EXPECT_EQ(program_.Run({"--check", kAccept}), 5) << program_.Err();
  EXPECT_EQ(program_.Out(), "Update Check\nUpdates are waiting:\n  bf2 " + game +
                                " agent: installed 12, newest 13\nHeld (left as they are until released with "
                                "--release):\n  bf2 " +
                                game + " client: installed 2345, newest 2346\n");

  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  EXPECT_EQ(installed("rvcl"), 2345);
  EXPECT_EQ(installed("rvcls"), 2345);
  EXPECT_EQ(installed("rvag"), 13);
  EXPECT_EQ(installed("rvags"), 13);
  EXPECT_EQ(Document(program_)["games"][0]["held"], json{"client"});

  // Only the held client waits now: nothing for the check, nor for a run.
  EXPECT_EQ(program_.Run({"--check", kAccept}), 0) << program_.Err();
  EXPECT_EQ(program_.Out(),
            "Update Check\nNo updates are waiting.\nHeld (left as they are until released with "
            "--release):\n  bf2 " +
                game + " client: installed 2345, newest 2346\n");
  EXPECT_EQ(program_.Run({"--check", "--json", kAccept}), 0) << program_.Err();
  const json check = Document(program_);
  EXPECT_EQ(check["status"], 0);
  EXPECT_EQ(check["updatesWaiting"], false);
  EXPECT_EQ(check["games"][0]["held"], json{"client"});
  EXPECT_EQ(check["games"][0]["changes"],
            (json{{{"module", "client"}, {"installed", 2345}, {"newest", 2346}, {"held", true}}}));
  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  EXPECT_NE(program_.Out().find("No new updates needed.  All versions are up to date.\nbf2 " + game +
                                ": held (client)\n"),
            std::string::npos)
      << program_.Out();
  ASSERT_EQ(program_.Run({"-u", "--json", kAccept}), 0) << program_.Err();
  EXPECT_EQ(Document(program_)["games"][0]["outcome"], "held");
  EXPECT_EQ(installed("rvcl"), 2345);

  // An entry added before it moves bf2 to #2: the hold stays with bf2.
  fs::create_directories(dir_.file("games/other"));
  WriteFile(dir_.file("rvuser.htm"),
            "<p> game bf2 " + dir_.file("games/other/") + "\n<p> game bf2 " + game + "\n");
  EXPECT_EQ(program_.Run({"--release", "1", kAccept}), 0) << program_.Err();
  EXPECT_EQ(ReadFile(dir_.file("rvhold.htm")), "<p> hold client bf2 " + game + "\n");
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + game + "\n");

  // Refusals end with 3 and change nothing.
  for (const char* value : {"2", "0:client", "1:engine", "x"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(program_.Run({"--release", value, kAccept}), 3) << program_.Out();
    EXPECT_EQ(ReadFile(dir_.file("rvhold.htm")), "<p> hold client bf2 " + game + "\n");
  }

  ASSERT_EQ(program_.Run({"--release", "1:client", kAccept}), 0) << program_.Err();
  EXPECT_NE(program_.Out().find("Modules Released\n"), std::string::npos) << program_.Out();
  EXPECT_EQ(ReadFile(dir_.file("rvhold.htm")), "");
  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  EXPECT_EQ(installed("rvcl"), 2346);
  EXPECT_EQ(installed("rvcls"), 2346);
}

// A list of held modules that cannot be read is no empty list: the run, the
// check and the listing say so rather than update what may be held.
TEST_F(HeadlessUpdateTest, AnUnreadableListOfHeldModulesStopsTheRun) {
  fs::create_directories(dir_.file("rvhold.htm"));
  EXPECT_EQ(program_.Run({"-u", kAccept}), 4);
  EXPECT_NE(program_.Err().find("\"rvhold.htm\" cannot be read"), std::string::npos) << program_.Err();
  EXPECT_FALSE(Installed());
  EXPECT_EQ(program_.Run({"--check", kAccept}), 4);
  EXPECT_EQ(program_.Run({"-l", kAccept}), 3);
  EXPECT_EQ(program_.Run({"-l", "--json", kAccept}), 3);
  EXPECT_EQ(program_.Out(), "");
  EXPECT_EQ(program_.Run({"--hold", "1", kAccept}), 3);
  EXPECT_NE(program_.Err().find("Held Modules not Saved"), std::string::npos) << program_.Err();
}

TEST_F(HeadlessUpdateTest, JsonDocumentsOfFailuresCarryTheResultAndItsText) {
  server_.Script("downloads/bf2/rvsecsv.htm", "status=404");
  server_.Script("downloads/bf2/rvsecsv.htm.zip", "status=404");
  for (const char* command : {"--check", "-u"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(program_.Run({command, "--json", kAccept}), 4);
    const json document = Document(program_);
    EXPECT_EQ(document["result"], 100) << document;
    EXPECT_EQ(document["status"], 4);
    EXPECT_NE(document["error"].get<std::string>().find("bf2/rvsecsv.htm\" is missing"), std::string::npos)
        << document;
  }
  EXPECT_FALSE(fs::exists(dir_.file("games/bf2/rv/rvcl.so")));
}

TEST_F(HeadlessUpdateTest, JsonListStaysADocumentWhenAPathIsNoUtf8) {
  const std::string odd = dir_.file("games/caf\xe9/");
  fs::create_directories(odd);
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + odd + "\n");
  ASSERT_EQ(program_.Run({"-l", "--json", kAccept}), 0) << program_.Err();
  const json list = Document(program_);
  ASSERT_EQ(list["games"].size(), 1u) << program_.Out();
  // The byte that is no UTF-8 becomes the replacement character.
  EXPECT_EQ(list["games"][0]["path"], dir_.file("games/caf\xef\xbf\xbd/"));
}

namespace {

const char kNotYetSupportedPage[] = "<html><body><p>Not Yet Supported<p>\n</body></html>\n";

// rvpublish as a publisher runs it.
ToolRun RunPublish(const std::string& arguments) {
  return RunTool(rvtest::BinaryDir() + "/rvpublish " + arguments);
}

// A page's name for the build's platform or the other Linux one, whose sets
// this build only keeps the pages of.
char OtherLetter() { return BuildPlatformLetter() == 'L' ? 'K' : 'L'; }
std::string PageOf(char letter, const char* rest) {
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))) + rest;
}
// The client and agent of the other platform, published with other libraries.
std::string OtherPlatformModules() {
  using namespace test_modules;
  const std::string module = "module bf2 " + std::string(1, OtherLetter());
  return module + " C 2345 " + Path(kClient2346) + "\n" + module + " A 12 " + Path(kAgent13) + "\n";
}

}  // namespace

// A "Not Yet Supported" page stops a game only where the security
// information says the module is not published (with a key: the signed one,
// as rvpublish --sign writes it for an `unsupported` line); elsewhere it is a
// page that does not hold the published module. A run that skipped a game
// says so in its text, its JSON and its status.
TEST_F(HeadlessUpdateTest, ANotYetSupportedPageStopsAGameOnlyWithTheWordOfTheSecurityInformation) {
  // Many runs: time-outs that a busy machine does not reach.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  EnvOverride home("HOME", dir_.file("home"));  // the record of accepted files is the test's own
  fs::create_directories(dir_.file("home"));
  const std::string game = dir_.file("games/bf2/");
  const std::string own = std::string(1, BuildPlatformLetter());
  const std::string page = "downloads/bf2/" + PageOf(BuildPlatformLetter(), "c002345.htm");
  const std::string manifest = GameManifest("bf2", "Battlefield 2", "K L", BuildPlatformLetter());
  const std::string published = "module bf2 " + own + " C 2345 ";
  const std::string unsupported = manifest.substr(0, manifest.find(published)) + "unsupported bf2 " + own +
                                  " C 2345\n" +
                                  manifest.substr(manifest.find('\n', manifest.find(published)) + 1);
  ASSERT_NE(unsupported, manifest);
  WriteFile(dir_.file("manifest.txt"), manifest);
  WriteFile(dir_.file("unsupported.txt"), unsupported);
  const ToolRun keygen = RunPublish("--keygen " + dir_.file("keys"));
  ASSERT_EQ(keygen.status, 0) << keygen.output;

  struct Case {
    const char* name;
    bool key;
    const char* manifest;  // what rvpublish (--sign with a key) publishes
    bool pageReplaced;     // the file server answers the page with "Not Yet Supported"
    int status;
    const char* caption;
  };
  const Case cases[] = {
      {"with a key, a page the signed information publishes", true, "manifest.txt", true, 4, "MD5 Mismatch"},
      {"with a key, a module the signed information marks as not published", true, "unsupported.txt", false,
       7, "Update Incomplete"},
      {"without a key, as the page says", false, "manifest.txt", true, 7, "Update Incomplete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun publish = RunPublish((c.key ? "--sign " + dir_.file("keys/rvsetup.key") + " " : "") +
                                       dir_.file(c.manifest) + " " + server_.root());
    ASSERT_EQ(publish.status, 0) << publish.output;
    if (c.pageReplaced) WriteFile(server_.root() + "/" + page, kNotYetSupportedPage);
    if (c.key)
      fs::copy_file(dir_.file("keys/rvsetup.pub"), dir_.file("rvsetup.pub"),
                    fs::copy_options::overwrite_existing);
    else
      fs::remove(dir_.file("rvsetup.pub"));
    fs::remove_all(game);
    fs::create_directories(game);

    EXPECT_EQ(program_.Run({"-u", kAccept}), c.status) << program_.Out() << program_.Err();
    EXPECT_FALSE(FileExists(game + "rv/rvcl.so"));
    const std::string err = program_.Err();
    EXPECT_EQ(err.rfind(std::string(c.caption) + "\n", 0), 0u) << err;
    EXPECT_EQ(program_.Out().find("Finished With Update"), std::string::npos) << program_.Out();
    if (c.status == 7) {
      EXPECT_NE(err.find("Finished with update, but not every game was updated.\nThe game \"bf2\" in " +
                         game + " was skipped: ERROR: Could not convert "),
                std::string::npos)
          << err;
    }
    // A script learns the same from the document, per game.
    EXPECT_EQ(program_.Run({"-u", "--json", kAccept}), c.status) << program_.Err();
    const json update = Document(program_);
    EXPECT_EQ(update["status"], c.status);
    EXPECT_TRUE(update.contains("error")) << update;
    ASSERT_EQ(update["games"].size(), 1u) << update;
    EXPECT_EQ(update["result"], c.status == 7 ? 144 : 137) << update;
    if (c.status == 7) {
      EXPECT_EQ(update["games"][0]["skipped"]["result"], 135) << update;
      EXPECT_NE(update["games"][0]["skipped"]["text"].get<std::string>().find("not yet supported"),
                std::string::npos)
          << update;
    } else {
      EXPECT_FALSE(update["games"][0].contains("skipped")) << update;
    }
  }
}

// The program run against a mirror that rvpublish republishes meanwhile,
// caught between the two renames of each signed pair: the global
// configuration new with its old signature, the game's security information
// old with its new signature. Each pair is fetched once more, and the update
// installs the module the new pair publishes.
TEST_F(HeadlessUpdateTest, AMirrorCaughtWhileItIsRepublishedStillUpdates) {
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  EnvOverride home("HOME", dir_.file("home"));  // the record of accepted files is the test's own
  fs::create_directories(dir_.file("home"));
  using test_modules::Path;
  const std::string before = GameManifest("bf2", "Battlefield 2", "K L", BuildPlatformLetter());
  const std::string published = " C 2345 " + Path(test_modules::kClient2345);
  ASSERT_NE(before.find(published), std::string::npos);
  std::string after = before;
  after.replace(after.find(published), published.size(), " C 2346 " + Path(test_modules::kClient2346));
  WriteFile(dir_.file("before.txt"), before);
  WriteFile(dir_.file("after.txt"), after + "game bf3 \"Other\" K\n");
  ASSERT_EQ(RunPublish("--keygen " + dir_.file("keys")).status, 0);
  const std::string sign = "--sign " + dir_.file("keys/rvsetup.key") + " ";
  const std::string tree = server_.root() + "/downloads/";
  ToolRun publish = RunPublish(sign + dir_.file("before.txt") + " " + server_.root());
  ASSERT_EQ(publish.status, 0) << publish.output;
  server_.AddFile("old/rvgame.htm.minisig", ReadFile(tree + "rvgame.htm.minisig"));
  server_.AddFile("old/rvsecsv.htm", ReadFile(tree + "bf2/rvsecsv.htm"));
  publish = RunPublish(sign + dir_.file("after.txt") + " " + server_.root());
  ASSERT_EQ(publish.status, 0) << publish.output;
  server_.Script("downloads/rvgame.htm.minisig", "file=/old/rvgame.htm.minisig then");
  server_.Script("downloads/bf2/rvsecsv.htm", "file=/old/rvsecsv.htm then");
  fs::copy_file(dir_.file("keys/rvsetup.pub"), dir_.file("rvsetup.pub"));

  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Out() << program_.Err();
  EXPECT_TRUE(Installed());
  EXPECT_EQ(ReadFile(dir_.file("games/bf2/rv/rvcl.so")), ReadFile(Path(test_modules::kClient2346)));
  const std::string log = ReadFile(dir_.file("rvsetup.log"));
  for (const char* path : {"/downloads/rvgame.htm for now", "/downloads/bf2/rvsecsv.htm for now"})
    EXPECT_NE(log.find(path), std::string::npos) << path << "\n" << log;
}

// Pages of the sets of other platforms are only kept, and kept only when
// they convert into the published module: a game does not count as up to
// date on a page that nobody checked.
TEST_F(HeadlessUpdateTest, AnotherPlatformsPageIsKeptOnlyWhenItHoldsThePublishedModule) {
  // Many runs: time-outs that a busy machine does not reach.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  Publish(OtherPlatformModules());
  const std::string game = dir_.file("games/bf2/");
  const std::string name = PageOf(OtherLetter(), "c002345.htm");
  const std::string served = server_.root() + "/downloads/bf2/" + name;
  const std::string good = ReadFile(served);
  const std::string own =
      ReadFile(server_.root() + "/downloads/bf2/" + PageOf(BuildPlatformLetter(), "c002345.htm"));
  std::string junk(64 * 1024, '\0');
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 7919 + 13) % 251);
  const std::string headed = std::string(kNotYetSupportedPage) + std::string(1024, 'F');

  struct Case {
    const char* name;
    std::string page;  // what the file server answers
    int status;
    std::string kept;  // "" for none
    int check;         // --check afterwards
  };
  const Case cases[] = {
      {"the published page", good, 0, good, 0},
      {"random bytes", junk, 4, "", 5},
      {"the page of another module", own, 4, "", 5},
      {"a \"Not Yet Supported\" page with more behind it", headed, 0, headed.substr(0, 256), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(served, c.page);
    fs::remove_all(game);
    fs::create_directories(game);
    EXPECT_EQ(program_.Run({"-u", kAccept}), c.status) << program_.Out() << program_.Err();
    if (c.kept.empty()) {
      EXPECT_FALSE(FileExists(game + "rv/htm/" + name));
    } else {
      EXPECT_EQ(ReadFile(game + "rv/htm/" + name), c.kept);
    }
    EXPECT_EQ(program_.Run({"--check", "-q", kAccept}), c.check);
  }
}

// A second entry of the game is filled from the first only with what holds
// the published set; the rest it downloads.
TEST_F(HeadlessUpdateTest, ATwinEntryGivesOnlyFilesThatHoldThePublishedSet) {
  // Many runs: time-outs that a busy machine does not reach.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  Publish(OtherPlatformModules());
  const std::string first = dir_.file("games/bf2/"), second = dir_.file("games/twin/");
  const std::string ownPage = PageOf(BuildPlatformLetter(), "c002345.htm");
  const std::string otherPage = PageOf(OtherLetter(), "c002345.htm");
  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Err();
  // A page of the first entry changed since: it still counts as up to date,
  // which only asks whether the pages are there.
  WriteFile(first + "rv/htm/" + otherPage, ReadFile(first + "rv/htm/" + ownPage));
  fs::create_directories(second);
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + first + "\n<p> game bf2 " + second + "\n");
  server_.ClearLog();

  ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Out() << program_.Err();
  EXPECT_EQ(ReadFile(second + "rv/htm/" + otherPage),
            ReadFile(server_.root() + "/downloads/bf2/" + otherPage));
  EXPECT_EQ(ReadFile(second + "rv/rvcl.so"), ReadFile(first + "rv/rvcl.so"));
  EXPECT_EQ(ReadFile(second + "rv/htm/" + ownPage), ReadFile(first + "rv/htm/" + ownPage));
  // What was copied needed no download.
  const auto targets = server_.Targets();
  EXPECT_NE(std::find(targets.begin(), targets.end(), "/downloads/bf2/" + otherPage), targets.end());
  EXPECT_EQ(std::find(targets.begin(), targets.end(), "/downloads/bf2/" + ownPage), targets.end());
}

// What a server says reaches the terminal and the log without its control
// characters: an escape sequence in a served file shows replaced.
TEST_F(HeadlessUpdateTest, ServerTextsShowAndAreLoggedWithoutControlCharacters) {
  const std::string firstLine =
      "\x1b]0;owned\x07\x1b[2J\x1b[31mnot the header\xc2\x9b"
      "1m\x7f";
  WriteFile(server_.root() + "/downloads/rvgame.htm", firstLine + "\n<p> game bf2 \"Battlefield 2\"\n");
  EXPECT_EQ(program_.Run({"--check", kAccept}), 4);
  const std::string shown = "First line is \"?]0;owned??[2J?[31mnot the header?1m?\".";
  EXPECT_NE(program_.Err().find(shown), std::string::npos) << program_.Err();
  EXPECT_NE(ReadFile(dir_.file("rvsetup.log")).find(shown), std::string::npos);
  const std::string check = program_.Out() + program_.Err();
  EXPECT_EQ(program_.Run({"--check", "--json", kAccept}), 4);
  const std::string document = program_.Out() + program_.Err();
  // A JSON document escapes them and keeps the text exact.
  EXPECT_EQ(nlohmann::json::parse(program_.Out())["error"], "First line is \"" + firstLine + "\".");
  EXPECT_EQ(program_.Run({"-u", kAccept}), 4);
  for (const std::string& text :
       {check, document, program_.Out(), program_.Err(), ReadFile(dir_.file("rvsetup.log"))}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\x7f'), std::string::npos) << text;
    EXPECT_EQ(text.find("\xc2\x9b"), std::string::npos) << text;
  }
}

// A kind that a platform's set does not publish (no line, or a version that
// is no release) asks for nothing: no page of it is fetched or wanted in the
// "htm" directory, and a second run and the check find the game up to date.
TEST_F(HeadlessUpdateTest, AKindThatASetDoesNotPublishNeedsNothing) {
  // Many runs: time-outs that a busy machine does not reach.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  using namespace test_modules;
  const std::string own = "module bf2 " + std::string(1, BuildPlatformLetter()) + " ";
  const std::string other = "module bf2 " + std::string(1, OtherLetter()) + " ";
  const std::string client = "C 2345 " + Path(kClient2345) + "\n";
  const std::string agent = "A 12 " + Path(kAgent12) + "\n";
  const std::string server = "S 3001 " + Path(kServer3001) + "\n";
  const std::string all = own + client + own + agent + own + server;
  const std::string otherLine = std::string(1, OtherLetter()) + " ";
  struct Case {
    const char* name;
    std::string modules;               // manifest lines after the game line
    std::vector<std::string> present;  // fixed files installed ("rvcl", ...)
    std::string rvsecsvLine = "";      // a line added to the served rvsecsv.htm
  };
  const Case cases[] = {
      {"the own set without a client", own + agent + own + server, {"rvag", "rvags", "rvsv"}},
      {"the own set without an agent", own + client + own + server, {"rvcl", "rvcls", "rvsv"}},
      {"the own set without a server", own + client + own + agent, {"rvcl", "rvcls", "rvag", "rvags"}},
      {"another platform's set without an agent",
       all + other + "C 2345 " + Path(kClient2346) + "\n",
       {"rvcl", "rvcls", "rvag", "rvags", "rvsv"}},
      {"another platform's set without a client",
       all + other + "A 12 " + Path(kAgent13) + "\n",
       {"rvcl", "rvcls", "rvag", "rvags", "rvsv"}},
      {"another platform's set with only a client not supported yet",
       all + "unsupported bf2 " + otherLine + "C 2345\n",
       {"rvcl", "rvcls", "rvag", "rvags", "rvsv"}},
      {"another platform's agent at version 0",
       all + other + "C 2345 " + Path(kClient2346) + "\n",
       {"rvcl", "rvcls", "rvag", "rvags", "rvsv"},
       "<p> F A " + otherLine + "0 0 " + std::string(32, 'A') + " " + std::string(32, 'B') + "\n"},
  };
  const std::string game = dir_.file("games/bf2/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(PublishTestMirror("game bf2 \"Battlefield 2\" K L\n" + c.modules, dir_.path(), server_.root()),
              "");
    if (!c.rvsecsvLine.empty()) {
      const std::string info = server_.root() + "/downloads/bf2/rvsecsv.htm";
      WriteFile(info, ReadFile(info) + c.rvsecsvLine);
      fs::remove(info + ".zip");
    }
    fs::remove_all(game);
    fs::create_directories(game);
    ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Out() << program_.Err();
    EXPECT_NE(program_.Out().find("Finished With Update"), std::string::npos) << program_.Out();
    for (const char* file : {"rvcl", "rvcls", "rvag", "rvags", "rvsv"}) {
      const bool wanted = std::find(c.present.begin(), c.present.end(), file) != c.present.end();
      EXPECT_EQ(FileExists(game + "rv/" + file + ".so"), wanted) << file;
    }

    server_.ClearLog();
    ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Out() << program_.Err();
    EXPECT_NE(program_.Out().find("No New Updates\nNo new updates needed."), std::string::npos)
        << program_.Out();
    // No module page is asked for.
    for (const std::string& target : server_.Targets())
      EXPECT_TRUE(target.find("/downloads/bf2/") != 0 || target.find("/rvsecsv.htm") != std::string::npos)
          << target;
    EXPECT_EQ(program_.Run({"--check", kAccept}), 0) << program_.Out() << program_.Err();
    EXPECT_EQ(program_.Out(), "Update Check\nNo updates are waiting.\n");
  }
}

// A game whose directory is missing (a drive not mounted) fails alone,
// before anything is fetched for it: the other games are updated, and the
// result, its message and the document name the game that failed. A failed
// game outranks a skipped one.
TEST_F(HeadlessUpdateTest, AMissingGameDirectoryFailsThatGameAndTheRunGoesOn) {
  // Many runs: time-outs that a busy machine does not reach.
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  const std::string own = std::string(1, BuildPlatformLetter());
  ASSERT_EQ(PublishTestMirror(GameManifest("cod", "Call of Duty", "K L", BuildPlatformLetter()) +
                                  GameManifest("bf2", "Battlefield 2", "K L", BuildPlatformLetter()) +
                                  "game nys \"Not Yet Supported\" K L\nunsupported nys " + own + " C 2345\n",
                              dir_.path(), server_.root()),
            "");
  WriteFile(dir_.file("rvgame.htm"), ReadFile(server_.root() + "/downloads/rvgame.htm"));
  const std::string missing = dir_.file("unmounted/cod/");
  const std::string game = dir_.file("games/bf2/");
  const std::string notYet = dir_.file("games/nys/");
  fs::create_directories(notYet);
  const std::string failedLine =
      "The game \"cod\" in " + missing + " was not updated: " + GamePathMissingText(missing);
  struct Case {
    const char* name;
    std::string list;
    std::string lines;  // after the message's first line
  };
  const Case cases[] = {
      {"a game with its directory missing, then one to update",
       "<p> game cod " + missing + "\n<p> game bf2 " + game + "\n", failedLine},
      {"and a game skipped",
       "<p> game cod " + missing + "\n<p> game nys " + notYet + "\n<p> game bf2 " + game + "\n",
       failedLine + "\nThe game \"nys\" in " + notYet + " was skipped: ERROR: Could not convert "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_.file("rvuser.htm"), c.list);
    fs::remove_all(game);
    fs::create_directories(game);
    server_.ClearLog();

    EXPECT_EQ(program_.Run({"-u", kAccept}), 4) << program_.Out() << program_.Err();
    EXPECT_TRUE(Installed());
    EXPECT_FALSE(fs::exists(dir_.file("unmounted")));
    const std::string err = program_.Err();
    EXPECT_EQ(
        err.rfind("Update Incomplete\nFinished with update, but not every game was updated.\n" + c.lines, 0),
        0u)
        << err;
    for (const std::string& target : server_.Targets())
      EXPECT_TRUE(target.find("/downloads/cod/") != 0 || target == "/downloads/cod/rvsecsv.htm" ||
                  target == "/downloads/cod/rvsecsv.htm.zip")
          << target;
    EXPECT_NE(ReadFile(dir_.file("rvsetup.log")).find("] update result 115: " + failedLine),
              std::string::npos);

    // The document gives each game's own outcome.
    EXPECT_EQ(program_.Run({"-u", "--json", kAccept}), 4) << program_.Err();
    const json update = Document(program_);
    EXPECT_EQ(update["result"], 115) << update;
    EXPECT_EQ(update["status"], 4);
    EXPECT_EQ(update["error"], update["text"]);
    const json games = update["games"];
    ASSERT_EQ(games.size(), c.list == cases[0].list ? 2u : 3u) << update;
    EXPECT_EQ(games[0]["failed"], (json{{"result", 115}, {"text", GamePathMissingText(missing)}})) << update;
    EXPECT_FALSE(games[0].contains("skipped")) << update;
    EXPECT_EQ(games[0]["outcome"], "failed");
    const json& last = games[games.size() - 1];
    EXPECT_EQ(last["abbreviation"], "bf2");
    EXPECT_FALSE(last.contains("failed") || last.contains("skipped")) << update;
    EXPECT_EQ(last["outcome"], "up to date");
    if (games.size() == 3) {
      EXPECT_EQ(games[1]["skipped"]["result"], 135) << update;
      EXPECT_EQ(games[1]["outcome"], "skipped");
      EXPECT_FALSE(games[1].contains("failed")) << update;
    }
  }
}

namespace {

// What a run asked the server for, one target a line.
std::string Joined(const std::vector<std::string>& targets) {
  std::string text;
  for (const std::string& target : targets) text += target + "\n";
  return text;
}

}  // namespace

// A program one client version behind: rvpublish writes a patch from the
// version the mirror held before beside the new page, and lists it in the
// security information; the program fetches the patch alone, and keeps a page
// that converts into the new library. A damaged or missing patch, or none (a
// mirror published without patches, as other publishers' are), leaves the
// page to fetch, and the update ends the same.
TEST_F(HeadlessUpdateTest, AClientOneVersionBehindFetchesOnlyThePatch) {
  EnvOverride scale("RVSETUP_WAIT_SCALE", "0.1");
  using test_modules::Path;
  const std::string before = GameManifest("bf2", "Battlefield 2", "K L", BuildPlatformLetter());
  const std::string published = " C 2345 " + Path(test_modules::kClient2345);
  ASSERT_NE(before.find(published), std::string::npos);
  std::string after = before;
  after.replace(after.find(published), published.size(), " C 2346 " + Path(test_modules::kClient2346));
  WriteFile(dir_.file("before.txt"), before);
  WriteFile(dir_.file("after.txt"), after);
  const std::string game = dir_.file("games/bf2/");
  const std::string page = PageOf(BuildPlatformLetter(), "c002346.htm");
  const std::string patchName = PageOf(BuildPlatformLetter(), "c002346-002345.rvpatch");
  const std::string tree = server_.root() + "/downloads/bf2/";
  const std::string newLibrary = ReadFile(Path(test_modules::kClient2346));

  struct Case {
    const char* name;
    const char* options;  // rvpublish's for the new version
    const char* patch;    // "damage" or "remove" what it wrote; "" keeps it
    bool listed;          // the security information lists a patch
    bool patched;         // only the patch is fetched, not the page
  };
  const Case cases[] = {
      {"the patch", "", "", true, true},
      {"a damaged patch", "", "damage", true, false},
      {"a patch missing on the server", "", "remove", true, false},
      {"a listed patch that makes another library", "", "other", true, false},
      {"--patches 0", "--patches 0 ", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(server_.root() + "/downloads");
    fs::remove_all(game);
    fs::create_directories(game);
    ToolRun publish = RunPublish(dir_.file("before.txt") + " " + server_.root());
    ASSERT_EQ(publish.status, 0) << publish.output;
    ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Out() << program_.Err();
    ASSERT_EQ(ReadFile(game + "rv/rvcl.so"), ReadFile(Path(test_modules::kClient2345)));

    publish = RunPublish(std::string(c.options) + dir_.file("after.txt") + " " + server_.root());
    ASSERT_EQ(publish.status, 0) << publish.output;
    const std::string security = ReadFile(tree + "rvsecsv.htm");
    EXPECT_EQ(security.find("<p> rvpatch C " + std::string(1, BuildPlatformLetter()) + " 2346 2345 ") !=
                  std::string::npos,
              c.listed)
        << security;
    EXPECT_EQ(FileExists(tree + patchName), c.listed);
    // Only the client changed: no patch for the agent or the server.
    EXPECT_EQ(security.find("<p> rvpatch A"), std::string::npos);
    EXPECT_EQ(security.find("<p> rvpatch S"), std::string::npos);
    if (c.listed) {
      EXPECT_LT(fs::file_size(tree + patchName), fs::file_size(tree + page) / 2);
    }
    if (std::string(c.patch) == "damage") {
      std::string bytes = ReadFile(tree + patchName);
      bytes[bytes.size() / 2] ^= 0x20;
      WriteFile(tree + patchName, bytes);
    } else if (std::string(c.patch) == "remove") {
      fs::remove(tree + patchName);
    } else if (std::string(c.patch) == "other") {
      // Listed with its own size and digest, as a publisher's mistake would be.
      std::string other;
      ASSERT_TRUE(MakeBinaryPatch(ReadFile(Path(test_modules::kClient2345)),
                                  ReadFile(Path(test_modules::kRecordingClient2345)), other));
      WriteFile(tree + patchName, other);
      const size_t line = security.find("<p> rvpatch C ");
      size_t size = line;
      for (int field = 0; field < 6; ++field) size = security.find(' ', size) + 1;
      const size_t digest = security.find(' ', size) + 1;
      std::string listed = security;
      listed.replace(size, digest + 32 - size,
                     std::to_string(other.size()) + " " + FileDigest(tree + patchName, 0));
      WriteFile(tree + "rvsecsv.htm", listed);
    }

    server_.ClearLog();
    ASSERT_EQ(program_.Run({"-u", kAccept}), 0) << program_.Out() << program_.Err();
    const std::string targets = Joined(server_.Targets());
    EXPECT_EQ(targets.find("/downloads/bf2/" + patchName) != std::string::npos, c.listed) << targets;
    EXPECT_EQ(targets.find("/downloads/bf2/" + page) == std::string::npos, c.patched) << targets;
    EXPECT_EQ(ReadFile(game + "rv/rvcl.so"), newLibrary);
    EXPECT_EQ(ReadFile(game + "rv/rvcls.so"), newLibrary);
    // The page kept converts into the new library, whichever way it came.
    std::string reason;
    ASSERT_EQ(ConvertHtm(game + "rv/htm/" + page, dir_.file("kept.so"), reason), 0) << reason;
    EXPECT_EQ(ReadFile(dir_.file("kept.so")), newLibrary);
    const std::string log = ReadFile(dir_.file("rvsetup.log"));
    EXPECT_EQ(log.find("patch " + patchName + " not used") != std::string::npos, c.listed && !c.patched)
        << log;
    fs::remove(dir_.file("rvsetup.log"));
  }
}
