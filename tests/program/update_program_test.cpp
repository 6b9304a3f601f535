// Whole-program update runs: the "Update Ravelor" tool pressed in the real
// window against a loopback mirror, and the self-update chain of the real
// program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "config/global_config.h"
#include "program_run.h"
#include "self_update_mirror.h"
#include "support/mirror_publish.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
using namespace test_modules;

namespace {

const char kAccept[] = "--i-accept-the-rv-eula";
const char kMainWindow[] = "^RVSetup v";
// The "Update Ravelor" tool in the main window's toolbar (relative to the
// window's client area; the Windows toolbar's tools are narrower).
#ifdef _WIN32
constexpr int kUpdateToolX = 252, kUpdateToolY = 14;
#else
constexpr int kUpdateToolX = 306, kUpdateToolY = 20;
#endif

#ifndef _WIN32  // /proc; the Windows chain is in tests/windows/
std::vector<std::string> CommandLine(pid_t pid) {
  std::vector<std::string> arguments;
  const std::string text = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    arguments.push_back(text.substr(at, end - at));
  }
  return arguments;
}

// The program file a process was started from and its arguments, as the
// system shows them. Under a user-mode emulator started through binfmt_misc
// (the 32-bit build on a kernel without 32-bit support) the process is the
// emulator: its command line is the emulator, the program file, then the
// program's own arguments.
struct ProcessView {
  std::string program;
  std::vector<std::string> arguments;
};
ProcessView ViewOf(pid_t pid) {
  ProcessView view{fs::read_symlink("/proc/" + std::to_string(pid) + "/exe").string(), CommandLine(pid)};
  if (fs::path(view.program).filename().string().rfind("qemu-", 0) == 0 && view.arguments.size() >= 2) {
    view.program = view.arguments[1];
    view.arguments.erase(view.arguments.begin(), view.arguments.begin() + 2);
  }
  return view;
}
#endif

class UpdateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run"; }

  // The letter of this build's platform.
  static std::string Letter() { return std::string(1, GlobalConfig().platformLetter); }

  // The game bf2 for this build, and optionally a build of the program.
  void Publish(const std::string& extra = "") {
    ASSERT_EQ(PublishTestMirror(GameManifest("bf2", "Battlefield 2", Letter(), Letter()[0]) + extra,
                                work_.path(), server_.root()),
              "");
  }
  std::string Served(const std::string& file) const { return server_.root() + "/downloads/" + file; }
  int Requests(const std::string& path) const {
    int count = 0;
    for (const std::string& target : server_.Targets()) count += target == "/" + path ? 1 : 0;
    return count;
  }
  void PressUpdate(const std::string& window) { ClickAt(window, kUpdateToolX, kUpdateToolY); }
#ifndef _WIN32
  void CheckSelfUpdateChain(const std::string& newBuild, const std::string& installed);
#endif

  TempDir dir_;
  TempDir work_;
  UpdateServer server_;
  ProgramRun program_{dir_, ProgramFileName("rvsetup")};
  EnvOverride scale_{"RVSETUP_WAIT_SCALE", "0.1"};
  EnvOverride security_{"RVSETUP_SECURITY_SERVERS", server_.BaseUrl()};
  EnvOverride files_{"RVSETUP_FILE_SERVERS", server_.BaseUrl()};
};

TEST_F(UpdateProgramTest, UpdateToolInstallsTheModules) {
  Publish();
  fs::copy_file(Served("rvgame.htm"), dir_.file("rvgame.htm"));
  const std::string game = NativePath(dir_.file("games/bf2")) + test_platform::kSeparator;
  fs::create_directories(game);
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + game + "\n");

  program_.Start({kAccept});
  const std::string window = WaitForWindow(kMainWindow);
  ASSERT_FALSE(window.empty());
  PressUpdate(window);
  EXPECT_FALSE(WaitForWindow("^Update in Progress$").empty());
  const std::string result = WaitForWindow("^Finished With Update$", 60);
  ASSERT_FALSE(result.empty());
  PressReturn(result);
  EXPECT_EQ(ReadFile(game + test_platform::Here("rv/rvcl.so")), ReadFile(Path(kClient2345)));
  EXPECT_EQ(ReadFile(game + test_platform::Here("rv/rvags.so")), ReadFile(Path(kAgent12)));
  EXPECT_EQ(ReadFile(game + test_platform::Here("rv/rvsv.so")), ReadFile(Path(kServer3001)));
  EXPECT_TRUE(SendCloseRequest(window));
  EXPECT_EQ(program_.Wait(), 0);
}

#ifndef _WIN32  // exec keeps the process and /proc shows it; Windows: tests/windows/
// The chain with the given published build, after which the program file
// holds `installed` (the build itself, or the program a script build carries).
void UpdateProgramTest::CheckSelfUpdateChain(const std::string& newBuild, const std::string& installed) {
  const int own = GlobalConfig().GetOwnVersion();
  Publish(ProgramBuildLine(own + 1, newBuild));
  const std::string current = OfferNewerBuildOnce(server_, own);
  ASSERT_FALSE(current.empty());
  WriteFile(dir_.file("rvgame.htm"), current);

  const std::vector<std::string> arguments = {kAccept, "-ap", "/games/with spaces/bf2"};
  program_.Start(arguments);
  const std::string first = WaitForWindow(kMainWindow);
  ASSERT_FALSE(first.empty());
  PressUpdate(first);

  // The downloaded copy appears, hands over, and the restarted program
  // removes it.
  const std::string copy = dir_.file("rvinstnew.run");
  ASSERT_EQ(WaitForCopyToComeAndGo(copy), "");
  const std::string window = WaitForWindow(kMainWindow);
  ASSERT_FALSE(window.empty());

  std::vector<std::string> expected = {program_.path()};
  expected.insert(expected.end(), arguments.begin(), arguments.end());
  const ProcessView view = ViewOf(program_.pid());
  EXPECT_EQ(view.arguments, expected);
  EXPECT_EQ(view.program, program_.path());
  EXPECT_EQ(ReadFile(program_.path()), ReadFile(installed));
  EXPECT_FALSE(fs::exists(dir_.file("rvinstnew.zip")));
  const std::string archive = "downloads/" + Letter() + "/gui/rvsetup_" + std::to_string(own + 1) + ".zip";
  EXPECT_EQ(Requests(archive), 1);

  // The restarted program fetches the configuration again and stays.
  PressUpdate(window);
  const std::string result = WaitForWindow("^No New Updates$", 60);
  ASSERT_FALSE(result.empty());
  PressReturn(result);
  EXPECT_EQ(Requests("downloads/rvgame.htm"), 2);
  EXPECT_EQ(Requests(archive), 1);
  EXPECT_TRUE(SendCloseRequest(window));
  EXPECT_EQ(program_.Wait(), 0);
}

TEST_F(UpdateProgramTest, SelfUpdateChainRestartsTheProgramWithItsArguments) {
  const std::string newBuild = StrippedProgram(work_.path());
  ASSERT_FALSE(newBuild.empty());
  CheckSelfUpdateChain(newBuild, newBuild);
}

// A script build is started by its name and hands over like a compiled one
// once it has put the program it carries in its own place.
TEST_F(UpdateProgramTest, SelfUpdateChainWithAScriptBuild) {
  const std::string program = StrippedProgram(work_.path());
  ASSERT_FALSE(program.empty());
  CheckSelfUpdateChain(ScriptBuild(work_.path(), program), program);
}
#endif

}  // namespace
