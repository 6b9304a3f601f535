// One change of the game list saved under the run lock, on what the file
// holds at that moment.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/session.h"
#include "logic/run_lock_logic.h"
#include "support/scoped_current_dir.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

using test_platform::AbsolutePath;

// A game line as this system writes it.
std::string Line(const std::string& linuxPath) {
  // The tests compare the saved file as whole text, so the line end must be the one this system
  // writes.
  return "<p> game bf2 " + AbsolutePath(linuxPath) + test_platform::kLineEnd;
}

// Each test starts with memory behind the file: one game in the session, two in rvuser.htm. A save
// built from memory alone would therefore lose "/g/other/" and be noticed.
class GameListChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The letter comes from the session itself, so bf2 is listed for whichever platform runs the
    // test.
    const std::string here(1, session.Config().platformLetter);
    WriteFile("rvgame.htm",
              "# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n"
              "<p> game_os bf2 " +
                  here + "\n");
    std::string error;
    ASSERT_EQ(session.Config().Load("rvgame.htm", error), 0) << error;
    // Loaded at start with one entry; another copy then adds a second.
    WriteFile("rvuser.htm", Line("/g/one/"));
    session.Config().LoadUserGameList("rvuser.htm");
    // Only the file changes here. Loading it again would remove the difference the tests depend
    // on.
    WriteFile("rvuser.htm", Line("/g/one/") + Line("/g/other/"));
  }

  std::vector<std::string> InMemory() const {
    std::vector<std::string> paths;
    for (const auto& game : session.Config().configuredGames) paths.push_back(game->GetPath());
    return paths;
  }

  Session session;
  TempDir dir_;
  // Must stay below dir_: members are built in order and destroyed in reverse, so the working
  // directory is left before the temporary directory goes.
  ScopedCurrentDir inDir_{dir_.path()};
  // Sleeping through Timing returns at once, so waiting for a held lock costs the test no real
  // time.
  ScopedTiming noWaits_{[] {
    Timing timing;
    timing.sleep = [](Timing::ms) {};
    return timing;
  }()};
};

}  // namespace

TEST_F(GameListChangeTest, AChangeKeepsWhatAnotherCopySavedMeanwhile) {
  std::string error;
  // The new entry goes after the two already in the file, including the one this session has not
  // loaded yet.
  EXPECT_EQ(SaveGameListChange(session.Config(), {GameListChange::Kind::Add, "bf2", AbsolutePath("/g/new/")},
                               error),
            GameListChangeOutcome::Saved);
  EXPECT_EQ(ReadFile("rvuser.htm"), Line("/g/one/") + Line("/g/other/") + Line("/g/new/"));
  EXPECT_EQ(SaveGameListChange(session.Config(),
                               {GameListChange::Kind::Remove, "bf2", AbsolutePath("/g/one/")}, error),
            GameListChangeOutcome::Saved);
  EXPECT_EQ(ReadFile("rvuser.htm"), Line("/g/other/") + Line("/g/new/"));
  // Memory follows the file after a save: "/g/other/" is present although SetUp never loaded it.
  EXPECT_EQ(InMemory(), (std::vector<std::string>{AbsolutePath("/g/other/"), AbsolutePath("/g/new/")}));
}

// The lock is held by a second RunLock object in the same process, which is enough to refuse the
// change.
TEST_F(GameListChangeTest, AHeldLockLeavesTheFileAndShowsWhatItHolds) {
  RunLock other;
  // A wait of 0 is sufficient since the directory is new and nothing else holds the lock.
  ASSERT_TRUE(other.Acquire(kRunLockFileName, Timing::ms(0)));
  std::string error;
  EXPECT_EQ(SaveGameListChange(session.Config(), {GameListChange::Kind::Add, "bf2", AbsolutePath("/g/new/")},
                               error),
            GameListChangeOutcome::LockHeld);
  EXPECT_EQ(ReadFile("rvuser.htm"), Line("/g/one/") + Line("/g/other/"));
  // The change is refused, yet memory is still brought up to date: it gains "/g/other/" from the
  // file and does not keep "/g/new/".
  EXPECT_EQ(InMemory(), (std::vector<std::string>{AbsolutePath("/g/one/"), AbsolutePath("/g/other/")}));
}
