// Whole-program runs (no display needed) around the run lock: a held lock is
// reported and nothing is written, a dead holder never blocks, and copies
// changing the game list at once keep each other's changes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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
  using Args = std::vector<std::string>;
  for (const Args& arguments : {Add("cod"), Args{"-r", "1", kAccept}, Args{"--hold", "1", kAccept},
                                Args{"--rollback", "1", kAccept}}) {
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

// Any user who can open a lock file can lock it, a read-only descriptor being
// enough, and so hold off every run. The program makes its lock files private
// (0600), replaces one that others may open (as older copies made them) while
// holding its lock, and refuses a link or a file of another user's with a
// clear text, leaving what is there alone.
TEST_F(RunLockProgramTest, LockFilesThatOthersCouldHoldAreReplacedOrRefused) {
  const std::string lockFile = dir_.file("rvsetup.lock");
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  };
  // A private file is made, and a log that rotates gets a private lock too.
  WriteFile(dir_.file("rvsetup.log"), std::string(8000, 'x') + "\n");
  {
    EnvOverride logBytes("RVSETUP_LOG_BYTES", "4096");
    ASSERT_EQ(program_.Run(Add("bf2")), 0) << program_.Err();
  }
  EXPECT_EQ(modeOf(lockFile), 0600);
  EXPECT_TRUE(FileExists(dir_.file("rvsetup.log.old")));
  EXPECT_EQ(modeOf(dir_.file("rvsetup.log.lock")), 0600);

  // A lock file that others may read (as older copies made them), which
  // another user opened read-only ahead of time: once the program has run, it
  // is no longer the lock file, and that user's lock on it holds off nobody.
  fs::remove(lockFile);
  WriteFile(lockFile, "");
  fs::permissions(lockFile, fs::perms(0644));
  const int reader = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(program_.Run(Add("cod")), 0) << program_.Err();
  EXPECT_EQ(modeOf(lockFile), 0600);
  EXPECT_EQ(flock(reader, LOCK_EX | LOCK_NB), 0);
  const std::string before = UserList();
  EXPECT_EQ(program_.Run({"-r", "1", kAccept}), 0) << program_.Err();
  EXPECT_NE(UserList(), before);
  close(reader);

  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const std::string target = dir_.file("elsewhere");
  const Case cases[] = {
      {"a link", [&] { fs::create_symlink(target, lockFile); }},
      {"a dangling link", [&] { fs::create_symlink(dir_.file("nothing"), lockFile); }},
      {"a directory", [&] { fs::create_directory(lockFile); }},
      {"another user's file",
       [&] {
         WriteFile(lockFile, "");
         fs::permissions(lockFile, fs::perms(0600));
         if (chown(lockFile.c_str(), 65534, 65534) != 0) fs::remove(lockFile);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(lockFile);
    WriteFile(target, "someone's file");
    fs::permissions(target, fs::perms(0644));
    c.plant();
    if (!fs::exists(fs::symlink_status(lockFile))) continue;  // no other user here (not root)
    const std::string list = UserList();
    EXPECT_EQ(program_.Run({"-r", "1", kAccept}), kLockHeld);
    EXPECT_NE(program_.Err().find("Run Lock Refused\nERROR:  The lock file \"rvsetup.lock\""),
              std::string::npos)
        << program_.Err();
    EXPECT_EQ(UserList(), list);
    EXPECT_EQ(ReadFile(target), "someone's file");
    EXPECT_EQ(modeOf(target), 0644);
    EXPECT_TRUE(fs::exists(fs::symlink_status(lockFile)));
  }
}
