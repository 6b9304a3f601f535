// What differs by system, checked on the system the test build runs on: one
// row per platform, and only the running platform's row runs. The Windows
// rows run under Wine; the pure logic of every platform is tested elsewhere.
#include <gtest/gtest.h>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "base/file_replace.h"
#include "base/system_calls.h"
#include "config/session.h"
#include "engine/updater.h"
#include "publish/mirror_tree.h"
#include "support/game_plan.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

struct SystemRow {
  char letter;
  const char* tag;
  const char* libraryExtension;
  const char* executableExtension;
  bool windows;
  char separator;
  const char* lineEnd;
  const char* userDataTail;  // how userDataDir ends
};

const SystemRow& RunningSystem() {
#if defined(_WIN32)
  static const SystemRow row{'W', "RVSETUP_WIN32_V3.7", "dll", "exe", true, '\\', "\r\n", "\\Ravelor"};
#elif defined(__i386__)
  static const SystemRow row{'L', "RVSETUP_LINUX_V3.2", "so", "run", false, '/', "\n", "/.Ravelor"};
#else
  static const SystemRow row{'K', "RVSETUP_LINUX64_V3.2", "so", "run", false, '/', "\n", "/.Ravelor"};
#endif
  return row;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A directory in the running system's own spelling, ending with its separator.
std::string SystemDir(const std::string& path) {
  std::string dir = fs::path(path).make_preferred().string();
  return dir.back() == RunningSystem().separator ? dir : dir + RunningSystem().separator;
}

bool IsReadOnly(const std::string& path) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
#endif
}

void MakeReadOnly(const std::string& path) {
#ifdef _WIN32
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
#else
  chmod(path.c_str(), 0444);
#endif
}

}  // namespace

TEST(RunningSystem, IdentityOfTheBuild) {
  const SystemRow& row = RunningSystem();
  const GlobalConfig config;
  EXPECT_EQ(config.platformLetter, row.letter);
  EXPECT_EQ(config.GetPlatformTag(), row.tag);
  EXPECT_EQ(config.GetLibraryExtension(), row.libraryExtension);
  EXPECT_EQ(config.GetExecutableExtension(), row.executableExtension);
  EXPECT_EQ(config.IsWindows(), row.windows);
  EXPECT_EQ(config.PathSeparator(), row.separator);
  // Every Windows the program supports is NT 6 or later; elsewhere never.
  EXPECT_EQ(config.ntSixOrLater, row.windows);
  EXPECT_TRUE(EndsWith(config.userDataDir, row.userDataTail)) << config.userDataDir;
  EXPECT_EQ(config.GetGameDataDir("bf2"), config.userDataDir + "\\BF2");
}

TEST(RunningSystem, GameListLineEndsAndDuplicates) {
  TempDir dir;
  WriteFile(dir.file("rvgame.htm"),
            "# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 W K L\n");
  GlobalConfig config;
  std::string error;
  ASSERT_EQ(config.Load(dir.file("rvgame.htm"), error), 0) << error;

  const std::string game = SystemDir(dir.path() + "/Games/BF2");
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", game));
  std::string other = game;
  for (char& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  other.pop_back();  // and without its separator
  // Windows names ignore letter case, Linux names do not.
  EXPECT_EQ(config.IsConfigured("BF2", other), RunningSystem().windows);
  EXPECT_TRUE(config.IsConfigured("bf2", game.substr(0, game.size() - 1)));

  const std::string userFile = dir.file("rvuser.htm");
  ASSERT_TRUE(config.SaveUserGameList(userFile, error)) << error;
  EXPECT_EQ(ReadFile(userFile), "<p> game bf2 " + game + RunningSystem().lineEnd);

  GlobalConfig reread;
  ASSERT_EQ(reread.Load(dir.file("rvgame.htm"), error), 0);
  ASSERT_TRUE(reread.LoadUserGameList(userFile));
  ASSERT_EQ(reread.configuredGames.size(), 1u);
  EXPECT_EQ(reread.configuredGames[0]->path, game);
}

TEST(RunningSystem, PathsInTheSystemsSpelling) {
  TempDir dir;
  const std::string nested = SystemDir(dir.path() + "/a/b");
  EXPECT_FALSE(IsDirectory(nested));
  EXPECT_TRUE(EnsureDirectory(SystemDir(dir.path() + "/a")));
  EXPECT_TRUE(EnsureDirectory(nested));
  // With and without the trailing separator.
  EXPECT_TRUE(IsDirectory(nested));
  EXPECT_TRUE(IsDirectory(nested.substr(0, nested.size() - 1)));

  std::string reason;
  const std::string file = nested + "f.txt";
  ASSERT_TRUE(ReplaceFileContent(file, "one", reason)) << reason;
  ASSERT_TRUE(ReplaceFileContent(file, "two", reason)) << reason;
  EXPECT_EQ(ReadFile(file), "two");
  EXPECT_FALSE(IsDirectory(file));
#ifdef _WIN32
  // A drive-letter path names the same file as the one above.
  ASSERT_EQ(file[1], ':');
  EXPECT_EQ(ReadFile(fs::path(file).lexically_normal().string()), "two");
#endif
}

TEST(RunningSystem, MakingAModuleFileWritableAgain) {
  TempDir dir;
  const std::string file = dir.file("rvcl." + std::string(RunningSystem().libraryExtension));
  WriteFile(file, "module");
  MakeReadOnly(file);
  ASSERT_TRUE(IsReadOnly(file));
  AllowWriting(file);
#ifdef _WIN32
  EXPECT_FALSE(IsReadOnly(file));
  // The per-user copies get normal attributes: read-only and hidden go.
  MakeReadOnly(file);
  SetNormalAttributes(file);
  EXPECT_EQ(GetFileAttributesA(file.c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u);
#else
  // A rename replaces it as it is: its mode stays what its owner made it.
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  // Nothing else changes attributes on Linux.
  chmod(file.c_str(), 0640);
  SetNormalAttributes(file);
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
#endif
  // Missing files are ignored.
  AllowWriting(dir.file("missing"));
  SetNormalAttributes(dir.file("missing"));
}

// An install on Windows NT 6 and later also fills the per-user copies below
// the game data directory, whatever attributes an old copy had, and a
// missing copy makes the game need an update again. Linux has no such store.
TEST(RunningSystem, PerUserCopiesOfAnInstall) {
  Timing timing = ShortNetworkTiming();
  timing.securityFilePause = timing.moduleStepPause = Timing::ms(0);
  ScopedTiming scopedTiming(timing);
  UpdateServer server;
  EnvOverride securityServers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
  EnvOverride fileServers("RVSETUP_FILE_SERVERS", server.BaseUrl());
  TempDir work;

  const char letter = BuildPlatformLetter();
  const std::string modules = rvtest::ModuleDir() + "/";
  WriteFile(work.file("manifest.txt"),
            std::string("game bf2 \"Battlefield 2\" W K L\n") +  //
                "module bf2 " + letter + " C 2345 " + modules + test_modules::kClient2345 + "\n" +
                "module bf2 " + letter + " A 12 " + modules + test_modules::kAgent12 + "\n" + "module bf2 " +
                letter + " S 3001 " + modules + test_modules::kServer3001 + "\n");
  MirrorManifest manifest;
  std::string reason;
  ASSERT_TRUE(ReadMirrorManifest(work.file("manifest.txt"), manifest, reason)) << reason;
  ASSERT_TRUE(PublishMirror(manifest, server.root(), reason)) << reason;

  // The system's per-user directory exists; the service's own one below it may not.
  fs::create_directories(work.path() + "/user");
  const std::string userData = SystemDir(work.path() + "/user") + "Ravelor";
  Session session(std::make_unique<GlobalConfig>(letter, QueryOsIdentity(), userData));
  GlobalConfig& config = session.Config();
  std::string errorText;
  ASSERT_EQ(config.Load(server.root() + "/downloads/rvgame.htm", errorText), 0) << errorText;
  const std::string gameDir = SystemDir(work.path() + "/game");
  fs::create_directories(gameDir);
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", gameDir));
  ConfiguredGame& game = *config.configuredGames[0];

  const std::string ext = RunningSystem().libraryExtension;
  const std::string copies = config.GetGameDataDir("bf2") + "\\rv\\";
  if (RunningSystem().windows) {
    // A copy left read-only and hidden by an earlier install.
    fs::create_directories(copies);
    WriteFile(copies + "rvcl." + ext, "old copy");
    MakeReadOnly(copies + "rvcl." + ext);
  }

  RVGameUpdater updater(session);
  ASSERT_EQ(updater.FetchSecurityInformation(nullptr, errorText), 0) << errorText;
  game.ReadInstalledVersions(config);
  ASSERT_EQ(updater.UpdateGame(game, PlanNow(config, game), nullptr, 100, errorText), 0) << errorText;
  game.ReadInstalledVersions(config);
  EXPECT_FALSE(NeedsUpdate(config, game));
  EXPECT_EQ(game.clientVersion, 2345);
  EXPECT_EQ(game.serverVersion, 3001);

  if (RunningSystem().windows) {
    for (const char* name : {"rvcl.", "rvcls.", "rvag.", "rvags.", "rvsv."}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ReadFile(copies + name + ext), ReadFile(gameDir + "rv\\" + name + ext));
      EXPECT_FALSE(IsReadOnly(copies + name + ext));
    }
    fs::remove(copies + "rvcl." + ext);
    game.ReadInstalledVersions(config);
    EXPECT_TRUE(NeedsUpdate(config, game));
  } else {
    EXPECT_FALSE(fs::exists(userData));
  }
}

// A temporary name that was given up must not come straight back: the update
// run removes its scratch pages between modules while a download makes new
// temporary files in the same directory.
TEST(RunningSystem, UniqueFileNamesAreNotReusedAtOnce) {
  TempDir dir;
  std::string first = dir.file("rvsXXXXXX");
  std::FILE* file = CreateUniqueFile(first);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  ASSERT_TRUE(RemoveFile(first));
  for (int i = 0; i < 20; ++i) {
    std::string next = dir.file("rvsXXXXXX");
    file = CreateUniqueFile(next);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_NE(next, first);
  }
  std::string bad = dir.file("rvs");
  EXPECT_EQ(CreateUniqueFile(bad), nullptr);
}
