#include "base/run_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <functional>
#include <vector>

#include "support/scoped_timing.h"
#include "support/temp_dir.h"

namespace {

// Waits are recorded, not slept; `during` runs at each.
Timing RecordingTiming(std::vector<Timing::ms>& waits, std::function<void()> during = nullptr) {
  Timing timing;
  timing.sleep = [&waits, during](Timing::ms wait) {
    waits.push_back(wait);
    if (during) during();
  };
  return timing;
}

}  // namespace

TEST(RunLock, AHeldLockIsWaitedForABoundedTimeThenRefused) {
  TempDir dir;
  const std::string path = dir.file("run.lock");
  std::vector<Timing::ms> waits;
  ScopedTiming timing(RecordingTiming(waits));
  RunLock first, second;
  ASSERT_TRUE(first.Acquire(path, Timing::ms(0)));
  EXPECT_FALSE(second.Acquire(path, Timing::ms(5000)));
  EXPECT_FALSE(second.Held());
  Timing::ms waited(0);
  for (auto wait : waits) waited += wait;
  EXPECT_EQ(waited, Timing::ms(5000));

  first.Release();
  {
    RunLock scoped;
    EXPECT_TRUE(scoped.Acquire(path, Timing::ms(0)));
  }
  // Gone with its holder: the next one gets it at once.
  EXPECT_TRUE(second.Acquire(path, Timing::ms(0)));
}

TEST(RunLock, ALockLetGoWhileWaitingIsTaken) {
  TempDir dir;
  const std::string path = dir.file("run.lock");
  RunLock old;
  ASSERT_TRUE(old.Acquire(path, Timing::ms(0)));
  std::vector<Timing::ms> waits;
  ScopedTiming timing(RecordingTiming(waits, [&] {
    if (waits.size() == 3) old.Release();
  }));
  RunLock next;
  EXPECT_TRUE(next.Acquire(path, Timing::ms(4000)));
  EXPECT_EQ(waits.size(), 3u);
}

TEST(RunLock, AFileThatCannotBeMadeIsNoLock) {
  TempDir dir;
  RunLock lock;
  EXPECT_FALSE(lock.Acquire(dir.file("missing/run.lock"), Timing::ms(0)));
  EXPECT_FALSE(lock.Held());
}

#ifndef _WIN32
// Whoever can open a lock file can lock it: a lock file is its owner's alone,
// one that others may open is replaced while its lock is held, and a link or
// anything but a file of this user's is refused and left alone.
TEST(RunLock, OnlyAPrivateFileOfThisUsersIsALock) {
  TempDir dir;
  const std::string path = dir.file("run.lock");
  auto stated = [](const std::string& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0) info.st_mode = 0;
    return info;
  };
  {
    RunLock lock;
    ASSERT_TRUE(lock.Acquire(path, Timing::ms(0)));
    EXPECT_EQ(stated(path).st_mode & 07777, 0600u);
  }
  // Another user opened it while others could: that descriptor locks a file
  // that is no longer the lock, while the lock is held.
  chmod(path.c_str(), 0644);
  const int other = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  {
    RunLock lock;
    ASSERT_TRUE(lock.Acquire(path, Timing::ms(0)));
    EXPECT_FALSE(lock.Refused());
    EXPECT_EQ(stated(path).st_mode & 07777, 0600u);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  }
  close(other);

  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const std::string target = dir.file("target");
  const Case cases[] = {
      {"a link", [&] { ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0); }},
      {"a directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(path);
    WriteFile(target, "");
    chmod(target.c_str(), 0644);
    c.plant();
    RunLock lock;
    EXPECT_FALSE(lock.Acquire(path, Timing::ms(0)));
    EXPECT_TRUE(lock.Refused());
    EXPECT_FALSE(lock.Held());
    EXPECT_EQ(stated(target).st_mode & 07777, 0644u);
  }
}
#endif
