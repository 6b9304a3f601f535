/*
 * Checks how the program describes itself and the system it runs on, which are two separate
 * inputs. The build letter decides version, platform tag and which module sets match, while the
 * system's family and major version decide file extensions, path separator and the NT 6 flag.
 * GlobalConfig brings both together, and the free functions hold the tables behind them. Most
 * tests pass letter and family in, so Windows answers are checked on Linux too; the first test and
 * the user data directory depend on the real build and environment.
 */
#include <gtest/gtest.h>

#include "config/global_config.h"

// The build under test reports its own letter, version and tag, whatever the
// system it runs on.
TEST(PlatformIdentity, BuildReportsItsOwnIdentity) {
  struct Build {
    char letter;
    int version;
    const char* tag;
    const char* matching;
  };
  // The last branch takes whatever is neither Windows nor 32-bit x86 Linux, so a build for a
  // further system is expected to report K until it has a branch of its own.
  const Build build =
#if defined(_WIN32)
      {'W', 37, "RVSETUP_WIN32_V3.7", "VW"};
#elif defined(__linux__) && defined(__i386__)
      {'L', 32, "RVSETUP_LINUX_V3.2", "L"};
#else
      {'K', 32, "RVSETUP_LINUX64_V3.2", "K"};
#endif
  const GlobalConfig config;
  EXPECT_EQ(config.platformLetter, build.letter);
  EXPECT_EQ(config.GetOwnVersion(), build.version);
  EXPECT_EQ(config.GetPlatformTag(), build.tag);
  for (char letter : std::string("WVLKMXN"))
    EXPECT_EQ(config.MatchesPlatform(letter), std::string(build.matching).find(letter) != std::string::npos)
        << letter;
#if defined(__linux__)
  // This holds for a K build too, although the letter table below gives s64 for K: the
  // configuration goes by the running system, not by the letter.
  EXPECT_EQ(config.GetLibraryExtension(), "so");
  EXPECT_EQ(config.GetExecutableExtension(), "run");
  EXPECT_FALSE(config.IsWindows());
  EXPECT_FALSE(config.ntSixOrLater);
#endif
}

TEST(PlatformIdentity, TablesForEveryLetter) {
  struct Case {
    char letter;
    int version;
    const char* tag;
    const char* libExt;
  };
  // The tags fit the version split by ten: 37 gives 3.7, and -1 gives 0.-1, because C++ division
  // rounds towards zero and leaves the remainder -1. A letter may be known to one table only: V
  // has a library extension but no version.
  const Case cases[] = {
      {'W', 37, "RVSETUP_WIN32_V3.7", "dll"},   {'L', 32, "RVSETUP_LINUX_V3.2", "so"},
      {'K', 32, "RVSETUP_LINUX64_V3.2", "s64"}, {'M', 35, "RVSETUP_MAC_V3.5", "mac"},
      {'X', 32, "RVSETUP_UNKNWN_V3.2", "xxx"},  {'N', 35, "RVSETUP_UNKNWN_V3.5", "xxx"},
      {'V', -1, "RVSETUP_UNKNWN_V0.-1", "d64"}, {'Q', -1, "RVSETUP_UNKNWN_V0.-1", "xxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    EXPECT_EQ(OwnVersionForLetter(c.letter), c.version);
    EXPECT_EQ(PlatformTagForLetter(c.letter), c.tag);
    EXPECT_EQ(LibraryExtensionForLetter(c.letter), c.libExt);
  }
}

TEST(PlatformIdentity, FamiliesAndMatching) {
  EXPECT_EQ(LibraryExtensionForFamily("Windows"), "dll");
  EXPECT_EQ(ExecutableExtensionForFamily("Windows"), "exe");
  EXPECT_EQ(LibraryExtensionForFamily("Macintosh"), "mac");
  EXPECT_EQ(ExecutableExtensionForFamily("Macintosh"), "run");
  EXPECT_EQ(LibraryExtensionForFamily("BeOS"), "xxx");
  EXPECT_EQ(ExecutableExtensionForFamily("BeOS"), "xxx");
  // W and V belong together, but L and K do not, although both are Linux letters.
  EXPECT_TRUE(LettersMatch('W', 'V'));
  EXPECT_TRUE(LettersMatch('W', 'W'));
  EXPECT_FALSE(LettersMatch('W', 'L'));
  EXPECT_TRUE(LettersMatch('L', 'L'));
  EXPECT_FALSE(LettersMatch('L', 'K'));
  EXPECT_FALSE(IsNtSixOrLater("Windows", 5));
  EXPECT_TRUE(IsNtSixOrLater("Windows", 6));
  EXPECT_TRUE(IsNtSixOrLater("Windows", 10));
  EXPECT_FALSE(IsNtSixOrLater("Unix", 6));
}

TEST(PlatformIdentity, UserDataDirAndGameDataDir) {
#ifdef _WIN32
  // The per-user local data directory, which Windows also gives its programs
  // in the environment.
  const char* local = std::getenv("LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(ComputeUserDataDir(), std::string(local) + "\\Ravelor");
#else
  // Without HOME the expected path is /.Ravelor, as the missing value counts as empty.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  EXPECT_EQ(ComputeUserDataDir(), home + "/.Ravelor");
#endif
  // The game name is compared without regard to case and vegas2 has a directory name of its own;
  // other names are put in upper case.
  EXPECT_EQ(GameDataDirFor("U", "vegas2"), "U\\ZUDAZO");
  EXPECT_EQ(GameDataDirFor("U", "VeGaS2"), "U\\ZUDAZO");
  EXPECT_EQ(GameDataDirFor("U", "bf2"), "U\\BF2");
  // Names that are empty, consist of dots or contain a separator or colon could lead out of the
  // data directory, so they give an empty path.
  for (const char* bad : {"", "..", ".", "a/b", "a\\b", "c:x", "../x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(GameDataDirFor("U", bad), "");
  }
}

TEST(PlatformIdentity, ConfigurationFollowsTheRunningSystem) {
  struct Case {
    const char* family;
    int major;
    bool windows;
    bool ntSix;
    const char* libExt;
    const char* exeExt;
    char separator;
  };
  const Case cases[] = {
      {"Windows", 5, true, false, "dll", "exe", '\\'},    {"Windows", 6, true, true, "dll", "exe", '\\'},
      {"Windows", 10, true, true, "dll", "exe", '\\'},    {"Unix", 6, false, false, "so", "run", '/'},
      {"Macintosh", 10, false, false, "mac", "run", '/'}, {"", -1, false, false, "xxx", "xxx", '/'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.major));
    // The build's letter does not depend on the system it runs on.
    GlobalConfig config('W', OsIdentity{c.family, 1, c.major, 1}, "D");
    EXPECT_EQ(config.IsWindows(), c.windows);
    EXPECT_EQ(config.ntSixOrLater, c.ntSix);
    EXPECT_EQ(config.GetLibraryExtension(), c.libExt);
    EXPECT_EQ(config.GetExecutableExtension(), c.exeExt);
    EXPECT_EQ(config.PathSeparator(), c.separator);
    EXPECT_EQ(config.GetPlatformTag(), "RVSETUP_WIN32_V3.7");
    EXPECT_EQ(config.GetOwnVersion(), 37);
  }
}

TEST(PlatformIdentity, BuildLetterDecidesWhichModuleSetsBelong) {
  struct Case {
    char build;
    const char* matching;
  };
  const Case cases[] = {{'W', "VW"}, {'V', "VW"}, {'L', "L"}, {'K', "K"}, {'M', "M"}};
  for (const Case& c : cases) {
    // The family is Unix even for W and V, which shows that matching looks at the letter alone.
    GlobalConfig config(c.build, OsIdentity{"Unix", 0, 6, 0}, "/h/.Ravelor");
    for (char letter : std::string("WVLKMXN"))
      EXPECT_EQ(config.MatchesPlatform(letter), std::string(c.matching).find(letter) != std::string::npos)
          << c.build << " " << letter;
  }
  GlobalConfig config('W', OsIdentity{"Windows", 0, 6, 1}, "C:\\Users\\u\\AppData\\Local\\Ravelor");
  EXPECT_EQ(config.GetGameDataDir("bf2"), "C:\\Users\\u\\AppData\\Local\\Ravelor\\BF2");
  EXPECT_EQ(config.GetGameDataDir("Vegas2"), "C:\\Users\\u\\AppData\\Local\\Ravelor\\ZUDAZO");
  EXPECT_EQ(config.GetGameDataDir("..\\..\\x"), "");
}
