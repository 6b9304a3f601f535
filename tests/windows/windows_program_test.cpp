// Whole-program cases that only Windows has, with the real program under
// wine64: Windows refuses to replace a file that a process runs or has
// loaded, keeps install hints in its registry, and gives each user a copy of
// the modules below the program's data directory.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/system_calls.h"
#include "base/utf16_text.h"
#include "config/global_config.h"
#include "program/program_run.h"
#include "program/self_update_mirror.h"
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
// window's client area).
constexpr int kUpdateToolX = 252, kUpdateToolY = 14;

// A file that a process holds the way Windows holds a running program's
// file: open for reading, shared for reading only.
class HeldFile {
 public:
  explicit HeldFile(const std::string& path)
      : handle_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (IsHeld()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// A registry key of the current user, removed with everything below it when
// the test ends.
class TestRegistryKey {
 public:
  explicit TestRegistryKey(std::string path) : path_(std::move(path)) {}
  ~TestRegistryKey() { RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str()); }
  TestRegistryKey(const TestRegistryKey&) = delete;
  TestRegistryKey& operator=(const TestRegistryKey&) = delete;
  bool Set(const std::string& name, const std::string& value) {
    return RegSetKeyValueA(HKEY_CURRENT_USER, path_.c_str(), name.c_str(), REG_SZ, value.c_str(),
                           static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
  }

 private:
  std::string path_;
};

class WindowsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run"; }

  std::string Served(const std::string& file) const { return server_.root() + "/downloads/" + file; }
  int Requests(const std::string& path) const {
    int count = 0;
    for (const std::string& target : server_.Targets()) count += target == "/" + path ? 1 : 0;
    return count;
  }
  // A build of the program other than the one under test: the same program
  // with bytes after its end, which the system's loader ignores.
  std::string NewerBuild() const {
    const std::string path = work_.file("rvsetup.new");
    WriteFile(path, ReadFile(ProgramUnderTest()) + std::string("a newer build", 13));
    return path;
  }
  // A game directory below the program's, with its modules of client 2345,
  // agent 12 and server 3001; listed in the game list.
  std::string ConfigureGame() {
    const std::string game = NativePath(dir_.file("games/bf2")) + "\\";
    InstallGameModules(game, kClient2345, kAgent12, kServer3001);
    WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + game + "\r\n");
    return game;
  }
  // Runs the program, dismisses the message with this caption and returns
  // its text ("" when none came); the status goes to *status.
  std::string RunForMessage(ProgramRun& program, const std::vector<std::string>& arguments,
                            const std::string& caption, int* status) {
    program.Start(arguments);
    const std::string window = WaitForWindow("^" + caption + "$", 120);
    std::string text;
    if (!window.empty()) {
      text = MessageText(window);
      PressReturn(window);
    }
    *status = program.Wait(std::chrono::seconds(120));
    return text;
  }

  // The chain of a self-update of the program in `folder`.
  void ExpectSelfUpdate(ProgramRun& program, const std::string& folder) {
    const int own = GlobalConfig().GetOwnVersion();
    const std::string newBuild = NewerBuild();
    ASSERT_EQ(PublishTestMirror(GameManifest("bf2", "Battlefield 2") + ProgramBuildLine(own + 1, newBuild),
                                work_.path(), server_.root()),
              "");
    const std::string current = OfferNewerBuildOnce(server_, own);
    ASSERT_FALSE(current.empty());
    WriteFile(folder + "/rvgame.htm", current);

    program.Start({kAccept});
    const std::string first = WaitForWindow(kMainWindow);
    ASSERT_FALSE(first.empty());
    ClickAt(first, kUpdateToolX, kUpdateToolY);

    const std::string copy = folder + "/rvinstnew.exe";
    ASSERT_EQ(WaitForCopyToComeAndGo(copy), "");
    const std::string window = WaitForWindow(kMainWindow);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(program.Follow(window));
    EXPECT_EQ(ReadFile(program.path()), ReadFile(newBuild));
    EXPECT_FALSE(FileExists(folder + "/rvinstnew.zip"));
    EXPECT_EQ(Requests(ProgramBuildTarget(own + 1).substr(1)), 1);

    // The restarted program fetches the configuration again and stays.
    ClickAt(window, kUpdateToolX, kUpdateToolY);
    const std::string result = WaitForWindow("^No New Updates$", 60);
    ASSERT_FALSE(result.empty());
    PressReturn(result);
    EXPECT_EQ(Requests(ProgramBuildTarget(own + 1).substr(1)), 1);
    EXPECT_TRUE(SendCloseRequest(window));
    EXPECT_EQ(program.Wait(), 0);
  }

  TempDir dir_;
  TempDir work_;
  UpdateServer server_;
  ProgramRun program_{dir_, "rvsetup.exe"};
  EnvOverride scale_{"RVSETUP_WAIT_SCALE", "0.1"};
  EnvOverride security_{"RVSETUP_SECURITY_SERVERS", server_.BaseUrl()};
  EnvOverride files_{"RVSETUP_FILE_SERVERS", server_.BaseUrl()};
};

}  // namespace

// The whole chain with its windows: the old program fetches the new build
// and ends; the copy waits until Windows lets go of the old program file,
// puts itself in its place and starts it; the restarted program removes the
// copy and stays.
TEST_F(WindowsProgramTest, SelfUpdateReplacesTheRunningProgramFile) {
  ExpectSelfUpdate(program_, dir_.path());
}

// The same in a folder named in Latin, Cyrillic and CJK letters.
TEST_F(WindowsProgramTest, SelfUpdateInAFolderNamedInAnyScript) {
  const std::string folder =
      NativePath(dir_.file("\xC3\x89t\xC3\xA9 \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE6\xB8\xB8\xE6\x88\x8F"));
  ASSERT_TRUE(EnsureDirectory(folder));
  ProgramRun program(folder + "\\rvsetup.exe");
  ExpectSelfUpdate(program, folder);
}

// A program file that another process holds open cannot be replaced: the
// new copy reports, ends with 4 and starts nothing; the old program stays,
// and its next start removes the copy.
TEST_F(WindowsProgramTest, HandOverThatCannotReplaceTheProgramReportsAndKeepsIt) {
  WriteFile(dir_.file("rvgame.htm"), "# Latest versions of rvsetup\n");
  const std::string old = ReadFile(program_.path());
  ProgramRun copy(dir_, "rvinstnew.exe");
  WriteFile(copy.path(), ReadFile(NewerBuild()));
  HeldFile held(program_.path());
  ASSERT_TRUE(held.IsHeld());

  int status = 0;
  const std::string text = RunForMessage(copy, {"-q", kAccept}, "Update Error", &status);
  EXPECT_NE(text.find(NativePath(program_.path())), std::string::npos) << text;
  EXPECT_EQ(status, 4);
  EXPECT_EQ(ReadFile(program_.path()), old);
  // The program was not started again: no run of it wrote its log (a copy
  // that hands over writes none).
  EXPECT_EQ(ReadFile(dir_.file("rvsetup.log")).find("started:"), std::string::npos);

  held.Release();
  EXPECT_EQ(program_.Run({"-q", kAccept}), 0);
  EXPECT_FALSE(fs::exists(copy.path()));
  EXPECT_EQ(ReadFile(program_.path()), old);
}

// A running game that has loaded its client module: the update cannot
// replace it, defers the game, says which file is in use, and leaves the
// game's modules whole; the next run after the game has ended finishes the
// update, also in the user's own copies below the program's data directory.
TEST_F(WindowsProgramTest, ModuleLoadedByARunningGameIsNamedAndUpdatedOnTheNextRun) {
  const std::string manifest =
      "game bf2 \"Battlefield 2\" W\n"
      "module bf2 W C 2346 " +
      Path(kClient2346) +
      "\n"
      "module bf2 W A 12 " +
      Path(kAgent12) +
      "\n"
      "module bf2 W S 3001 " +
      Path(kServer3001) + "\n";
  ASSERT_EQ(PublishTestMirror(manifest, work_.path(), server_.root()), "");
  fs::copy_file(Served("rvgame.htm"), dir_.file("rvgame.htm"));
  const char* local = std::getenv("LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  const std::string perUser = std::string(local) + "\\Ravelor\\BF2\\rv\\";
  fs::remove_all(perUser);  // what an earlier run of the prefix left
  const std::string game = ConfigureGame();
  const std::string client = game + "rv\\rvcl.dll";
  HMODULE loaded = LoadLibraryA(client.c_str());
  ASSERT_NE(loaded, nullptr);

  int status = -1;
  const std::string text = RunForMessage(program_, {"-u", kAccept}, "Update Incomplete", &status);
  EXPECT_NE(text.find("The game \"bf2\" in " + game + " was deferred to the next update"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"" + client + "\" is in use"), std::string::npos) << text;
  EXPECT_EQ(status, 0);
  for (const char* name : {"rvcl.dll", "rvcls.dll"})
    EXPECT_EQ(ReadFile(game + "rv\\" + name), ReadFile(Path(kClient2345))) << name;
  EXPECT_NE(GetProcAddress(loaded, "cb"), nullptr);  // the game's module still works
  // Nothing of the game's set went in, the per-user copies included, and
  // nothing of it is left staged.
  EXPECT_FALSE(fs::exists(perUser + "rvcl.dll"));
  EXPECT_FALSE(fs::exists(game + "rv\\staging"));
  EXPECT_FALSE(fs::exists(game + "rv\\install.journal"));
  FreeLibrary(loaded);

  EXPECT_EQ(RunForMessage(program_, {"-u", kAccept}, "Finished With Update", &status),
            "Finished with update.");
  EXPECT_EQ(status, 0);
  for (const std::string& dir : {game + "rv\\", perUser})
    for (const char* name : {"rvcl.dll", "rvcls.dll"})
      EXPECT_EQ(ReadFile(dir + name), ReadFile(Path(kClient2346))) << dir << name;
}

// An install hint that names a registry value: adding the game without a
// path takes the directory the registry holds, with the hint's rest below.
TEST_F(WindowsProgramTest, AddingAGameTakesItsDirectoryFromTheRegistry) {
  TestRegistryKey key("Software\\RvTest\\bf2");
  const std::string root = NativePath(dir_.file("registry games"));
  fs::create_directories(root + "\\bf2");
  ASSERT_TRUE(key.Set("Install Dir", root));
  WriteFile(dir_.file("rvgame.htm"),
            "# Latest versions of rvsetup\r\n<p> game bf2 \"Battlefield 2\"\r\n<p> game_os bf2 W\r\n"
            "<p> game_hint W bf2 \"HKEY_LOCAL_MACHINE[Software\\RvTest\\none]@Path\"\r\n"
            "<p> game_hint W bf2 \"HKEY_CURRENT_USER[Software\\RvTest\\bf2]@Install Dir\\bf2\"\r\n");
  program_.Start({"-ag", "bf2", kAccept});
  for (const char* caption : {"Game Added", "Games Currently Configured"}) {
    const std::string window = WaitForWindow(std::string("^") + caption + "$");
    ASSERT_FALSE(window.empty()) << caption;
    PressReturn(window);
  }
  EXPECT_EQ(program_.Wait(), 0);
  EXPECT_EQ(ReadFile(dir_.file("rvuser.htm")), "<p> game bf2 " + root + "\\bf2\\\r\n");
}

namespace {

// The user's local application data directory, as the system's shell
// reports it to every program started meanwhile (Wine reads it from the
// user's shell folders in the registry, as Windows does); the earlier value
// comes back when the object goes.
class LocalAppDataOverride {
 public:
  explicit LocalAppDataOverride(const std::string& directory) {
    DWORD size = sizeof old_;
    had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND,
                        &oldType_, old_, &size) == ERROR_SUCCESS;
    Set(REG_SZ, WideFromUtf8(directory));
  }
  ~LocalAppDataOverride() {
    if (had_)
      Set(oldType_, old_);
    else
      RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
  }
  LocalAppDataOverride(const LocalAppDataOverride&) = delete;
  LocalAppDataOverride& operator=(const LocalAppDataOverride&) = delete;

 private:
  static constexpr const wchar_t* kKey =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  static constexpr const wchar_t* kValue = L"Local AppData";
  static void Set(DWORD type, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, type, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  bool had_ = false;
  DWORD oldType_ = REG_SZ;
  wchar_t old_[1024] = {};
};

}  // namespace

// A game folder and a user profile named in Latin, Cyrillic and CJK letters:
// the game is added with its folder, listed, and updated, in the folder and
// in the user's own copies below the profile.
TEST_F(WindowsProgramTest, GameFoldersAndProfilesNamedInAnyScriptAreAddedListedAndUpdated) {
  const std::string manifest = "game bf2 \"Battlefield 2\" W\nmodule bf2 W C 2346 " + Path(kClient2346) +
                               "\nmodule bf2 W A 12 " + Path(kAgent12) + "\nmodule bf2 W S 3001 " +
                               Path(kServer3001) + "\n";
  ASSERT_EQ(PublishTestMirror(manifest, work_.path(), server_.root()), "");
  fs::copy_file(Served("rvgame.htm"), dir_.file("rvgame.htm"));
  for (const char* name :
       {"\xC3\x89t\xC3\xA9", "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0", "\xE6\xB8\xB8\xE6\x88\x8F"}) {
    SCOPED_TRACE(name);
    const std::string profile = NativePath(dir_.file(std::string("Users/") + name));
    const std::string localAppData = profile + "\\AppData\\Local";
    fs::create_directories(PathFromUtf8(localAppData));
    LocalAppDataOverride shellFolder(localAppData);
    EnvOverride userProfile("USERPROFILE", profile);
    EnvOverride local("LOCALAPPDATA", localAppData);
    EnvOverride roaming("APPDATA", profile + "\\AppData\\Roaming");
    const std::string game = NativePath(dir_.file(std::string("Jeux/") + name)) + "\\";
    InstallGameModules(game, kClient2345, kAgent12, kServer3001);
    RemoveFile(dir_.file("rvuser.htm"));

    program_.Start({"-ag", "bf2", "-ap", game, kAccept});
    for (const char* caption : {"Game Added", "Games Currently Configured"}) {
      const std::string window = WaitForWindow(std::string("^") + caption + "$");
      ASSERT_FALSE(window.empty()) << caption;
      PressReturn(window);
    }
    EXPECT_EQ(program_.Wait(), 0);
    EXPECT_EQ(ReadFile(dir_.file("rvuser.htm")), "<p> game bf2 " + game + "\r\n");

    int status = -1;
    const std::string listing =
        RunForMessage(program_, {"-l", kAccept}, "Currently Configured Games", &status);
    EXPECT_NE(listing.find(game), std::string::npos) << listing;
    EXPECT_EQ(status, 0);

    EXPECT_EQ(RunForMessage(program_, {"-u", kAccept}, "Finished With Update", &status),
              "Finished with update.");
    EXPECT_EQ(status, 0);
    for (const std::string& dir : {game + "rv\\", localAppData + "\\Ravelor\\BF2\\rv\\"})
      for (const char* module : {"rvcl.dll", "rvcls.dll"})
        EXPECT_EQ(ReadFile(dir + module), ReadFile(Path(kClient2346))) << dir << module;
    EXPECT_NE(ReadFile(dir_.file("rvsetup.log")).find(name), std::string::npos);
  }
}
