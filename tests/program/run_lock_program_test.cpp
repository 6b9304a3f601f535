// Whole-program runs (no display needed) around the run lock: a held lock is
// reported and nothing is written, a dead holder never blocks, and copies
// changing the game list at once keep each other's changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>

#include "program_run.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLockHeld = 6;

// Holds the run lock of a directory like another copy of the program would.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path)
      : descriptor_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {}
  ~LockHolder() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  bool Take(bool wait = false) {
    return descriptor_ >= 0 && flock(descriptor_, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
  }

 private:
  int descriptor_;
};

class RunLockProgramTest : public NoDisplayProgramTest {
 protected:
  void SetUp() override {
    NoDisplayProgramTest::SetUp();
    fs::create_directories(dir_.file("games/bf2"));
    fs::create_directories(dir_.file("games/cod"));
  }
  std::vector<std::string> Add(const std::string& game) {
    return {"-ag", game, "-ap", dir_.file("games/" + game), kAccept};
  }
};

}  // namespace

TEST_F(RunLockProgramTest, AHeldLockIsReportedAndNothingIsWritten) {
  WriteFile(dir_.file("rvuser.htm"), "<p> game bf2 " + dir_.file("games/bf2/") + "\n");
  const std::string before = UserList();
  LockHolder other(dir_.file("rvsetup.lock"));
  ASSERT_TRUE(other.Take());
  for (const auto& arguments : {Add("cod"), std::vector<std::string>{"-r", "1", kAccept}}) {
    EXPECT_EQ(program_.Run(arguments), kLockHeld) << arguments[0];
    EXPECT_NE(program_.Err().find("Another Update is Running\nERROR:  Another copy"), std::string::npos)
        << program_.Err();
    EXPECT_EQ(UserList(), before);
  }
  // The first-run fetch waits for the lock too, and fetches nothing.
  fs::remove(dir_.file("rvgame.htm"));
  EXPECT_EQ(program_.Run({"-l", kAccept}), kLockHeld);
  EXPECT_FALSE(FileExists(dir_.file("rvgame.htm")));
  // Listing writes nothing and needs no lock.
  WriteFile(dir_.file("rvgame.htm"), kConfig);
  EXPECT_EQ(program_.Run({"-l", kAccept}), 0);
}

TEST_F(RunLockProgramTest, AHolderKilledWhileHoldingTheLockDoesNotBlock) {
  std::fflush(nullptr);
  const pid_t holder = fork();
  if (holder == 0) {
    LockHolder lock(dir_.file("rvsetup.lock"));
    if (!lock.Take(true)) _exit(1);
    for (;;) pause();
  }
  ASSERT_GT(holder, 0);
  // Until the holder has it, the lock can be taken here.
  bool held = false;
  while (!held && waitpid(holder, nullptr, WNOHANG) == 0) {
    LockHolder probe(dir_.file("rvsetup.lock"));
    held = !probe.Take();
    if (!held) usleep(10000);
  }
  ASSERT_TRUE(held) << "the holder ended";
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(program_.Run(Add("bf2")), 0) << program_.Err();
  EXPECT_NE(UserList().find("games/bf2/"), std::string::npos);
}

TEST_F(RunLockProgramTest, CopiesAddingAtTheSameMomentKeepBothGames) {
  // The whole bounded wait for the lock, however slow the machine is today.
  EnvOverride fullWaits("RVSETUP_WAIT_SCALE", "1");
  ProgramRun second(dir_, "rvsetup.run");
  for (int round = 0; round < 25; ++round) {
    fs::remove(dir_.file("rvuser.htm"));
    program_.Start(Add("bf2"));
    second.Start(Add("cod"));
    EXPECT_EQ(program_.Wait(), 0) << program_.Err();
    EXPECT_EQ(second.Wait(), 0) << second.Err();
    const std::string list = UserList();
    ASSERT_NE(list.find("<p> game bf2 "), std::string::npos) << "round " << round << "\n" << list;
    ASSERT_NE(list.find("<p> game cod "), std::string::npos) << "round " << round << "\n" << list;
  }
}
