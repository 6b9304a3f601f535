#include <gtest/gtest.h>

#include "config/global_config.h"

TEST(PlatformIdentity, LinuxBuildIsK) {
  GlobalConfig& config = ResetGlobalConfig();
  EXPECT_EQ(config.platformLetter, 'K');
  EXPECT_EQ(config.GetOwnVersion(), 32);
  EXPECT_EQ(config.GetPlatformTag(), "RVSETUP_LINUX64_V3.2");
  EXPECT_EQ(config.GetLibraryExtension(), "so");
  EXPECT_EQ(config.GetExecutableExtension(), "run");
  EXPECT_FALSE(config.IsWindows());
  EXPECT_FALSE(config.ntSixOrLater);
}

TEST(PlatformIdentity, TablesForEveryLetter) {
  struct Case { char letter; int version; const char* tag; const char* libExt; };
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
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  EXPECT_EQ(ComputeUserDataDir(), home + "/.Ravelor");
  EXPECT_EQ(GameDataDirFor("U", "vegas2"), "U\\ZUDAZO");
  EXPECT_EQ(GameDataDirFor("U", "VeGaS2"), "U\\ZUDAZO");
  EXPECT_EQ(GameDataDirFor("U", "bf2"), "U\\BF2");
  for (const char* bad : {"", "..", ".", "a/b", "a\\b", "c:x", "../x"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(GameDataDirFor("U", bad), "");
  }
}
