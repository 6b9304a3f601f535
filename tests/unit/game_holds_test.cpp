// The list of held modules: what it reads and writes, how entries compare,
// and that a list that cannot be read is an error rather than no holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/text_lines.h"
#include "config/game_holds.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Load, edit and save work on one file here, so the final text shows together what was parsed,
// added, released and carried along.
TEST(GameHolds, ReadsWhatItWritesAndKeepsLinesItDoesNotKnow) {
  TempDir dir;
  const std::string file = dir.file("rvhold.htm");
  // The tag and both keywords match in any letter case. The path runs to the end of the line,
  // which is how "Battle field" keeps its space.
  WriteFile(file, "<P> Hold Server bf2 /games/Battle field/\n<p> note from another reader\n\n");
  GameHolds holds;
  std::string error;
  ASSERT_TRUE(holds.Load(file, error)) << error;
  EXPECT_TRUE(holds.Holds("bf2", "/games/Battle field/", "server"));
  // The trailing separator is optional; letter case counts off Windows.
  EXPECT_TRUE(holds.Holds("bf2", "/games/Battle field", "server"));
  EXPECT_FALSE(holds.Holds("BF2", "/games/Battle field/", "server"));
  EXPECT_FALSE(holds.Holds("bf2", "/games/Battle field/", "client"));
  EXPECT_TRUE(holds.Hold("bf2", "/games/x/", "client"));
  // Holding the same entry twice returns false, and the saved file below has one line for it.
  EXPECT_FALSE(holds.Hold("bf2", "/games/x/", "client"));
  EXPECT_TRUE(holds.Release("bf2", "/games/Battle field/", "server"));
  EXPECT_FALSE(holds.Release("bf2", "/games/Battle field/", "server"));
  ASSERT_TRUE(holds.Save(file, error)) << error;
  // Held entries are written in lower case and ahead of the unknown line. The released entry and
  // the blank line leave nothing behind.
  EXPECT_EQ(ReadFile(file), "<p> hold client bf2 /games/x/\n<p> note from another reader\n");

  // Passing true selects the Windows comparison, so this part gives the same result on every
  // system.
  GameHolds windows(true);
  windows.Hold("bf2", "C:\\Games\\BF2\\", "agent");
  EXPECT_TRUE(windows.Holds("BF2", "c:\\games\\bf2", "agent"));
}

TEST(GameHolds, ANewListIsPrivateAndAnExistingOneKeepsItsMode) {
  TempDir dir;
  const std::string file = dir.file("rvhold.htm");
  GameHolds holds;
  holds.Hold("bf2", "/g/", "client");
  std::string error;
  ASSERT_TRUE(holds.Save(file, error)) << error;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // 0640 differs from the 0600 of a new list, so the second save can only pass by keeping the mode
  // it finds.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(holds.Save(file, error)) << error;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(GameHolds, AListThatCannotBeReadIsAnError) {
  TempDir dir;
  GameHolds holds;
  std::string error;
  // A missing file is a valid empty list. The directory made below exists but cannot be read as a
  // list, so it must fail.
  EXPECT_TRUE(holds.Load(dir.file("none.htm"), error));
  EXPECT_TRUE(holds.holds.empty());
  fs::create_directories(dir.file("rvhold.htm"));
  EXPECT_FALSE(holds.Load(dir.file("rvhold.htm"), error));
  EXPECT_EQ(error, "ERROR:  The list of held modules \"" + dir.file("rvhold.htm") +
                       "\" cannot be read.  It is left unchanged; check its permissions.");
  // Larger than any real list: refused, not read in part.
  const std::string large = dir.file("large.htm");
  // 2u << 20 is 2,097,152 line ends. As blank lines they hold nothing invalid, so the refusal
  // comes from the size.
  WriteFile(large, std::string(2u << 20, '\n'));
  EXPECT_FALSE(holds.Load(large, error));
}

}  // namespace
