// One change of the game list saved under the run lock, on what the file
// holds at that moment.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/run_lock_logic.h"
#include "config/global_config.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class GameListChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = fs::current_path();
    fs::current_path(dir_.path());
    const std::string here(1, ResetGlobalConfig().platformLetter);
    WriteFile("rvgame.htm", "# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n"
                            "<p> game_os bf2 " + here + "\n");
    std::string error;
    ASSERT_EQ(GetGlobalConfig().Load("rvgame.htm", error), 0) << error;
    // Loaded at start with one entry; another copy then adds a second.
    WriteFile("rvuser.htm", "<p> game bf2 /g/one/\n");
    GetGlobalConfig().LoadUserGameList("rvuser.htm");
    WriteFile("rvuser.htm", "<p> game bf2 /g/one/\n<p> game bf2 /g/other/\n");
  }
  void TearDown() override { fs::current_path(previousDir_); }

  std::vector<std::string> InMemory() const {
    std::vector<std::string> paths;
    for (const auto& game : GetGlobalConfig().configuredGames) paths.push_back(game->GetPath());
    return paths;
  }

  TempDir dir_;
  fs::path previousDir_;
  ScopedTiming noWaits_{[] {
    Timing timing;
    timing.sleep = [](Timing::ms) {};
    return timing;
  }()};
};

}  // namespace

TEST_F(GameListChangeTest, AChangeKeepsWhatAnotherCopySavedMeanwhile) {
  std::string error;
  EXPECT_EQ(SaveGameListChange({GameListChange::Kind::Add, "bf2", "/g/new/"}, error),
            GameListChangeOutcome::Saved);
  EXPECT_EQ(ReadFile("rvuser.htm"),
            "<p> game bf2 /g/one/\n<p> game bf2 /g/other/\n<p> game bf2 /g/new/\n");
  EXPECT_EQ(SaveGameListChange({GameListChange::Kind::Remove, "bf2", "/g/one/"}, error),
            GameListChangeOutcome::Saved);
  EXPECT_EQ(ReadFile("rvuser.htm"), "<p> game bf2 /g/other/\n<p> game bf2 /g/new/\n");
  EXPECT_EQ(InMemory(), (std::vector<std::string>{"/g/other/", "/g/new/"}));
}

TEST_F(GameListChangeTest, AHeldLockLeavesTheFileAndShowsWhatItHolds) {
  RunLock other;
  ASSERT_TRUE(other.Acquire(kRunLockFileName, Timing::ms(0)));
  std::string error;
  EXPECT_EQ(SaveGameListChange({GameListChange::Kind::Add, "bf2", "/g/new/"}, error),
            GameListChangeOutcome::LockHeld);
  EXPECT_EQ(ReadFile("rvuser.htm"), "<p> game bf2 /g/one/\n<p> game bf2 /g/other/\n");
  EXPECT_EQ(InMemory(), (std::vector<std::string>{"/g/one/", "/g/other/"}));
}
