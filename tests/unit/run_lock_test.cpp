#include "base/run_lock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/event_yield.h"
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

// With an event yield installed (as the window program has) the wait is slept
// in short slices with the yield run between them, so a window keeps
// answering; it is as long as before, and a caller may give it up.
TEST(RunLock, AWaitWithAnEventYieldRunsItAndCanBeGivenUp) {
  TempDir dir;
  const std::string path = dir.file("run.lock");
  RunLock first;
  ASSERT_TRUE(first.Acquire(path, Timing::ms(0)));
  std::vector<Timing::ms> waits;
  int yields = 0;
  const auto previous = SetEventYield([&yields] { ++yields; });
  {
    ScopedTiming timing(RecordingTiming(waits));
    RunLock second;
    EXPECT_FALSE(second.Acquire(path, Timing::ms(5000)));
    Timing::ms waited(0);
    for (auto wait : waits) {
      EXPECT_LE(wait, kEventYieldSlice);
      waited += wait;
    }
    EXPECT_EQ(waited, Timing::ms(5000));
    EXPECT_GE(yields, static_cast<int>(waits.size()));

    // Given up at the first question after a pause: no more waiting.
    waits.clear();
    int asked = 0;
    EXPECT_FALSE(second.Acquire(path, Timing::ms(5000), [&asked] { return ++asked < 2; }));
    EXPECT_EQ(asked, 2);
    waited = Timing::ms(0);
    for (auto wait : waits) waited += wait;
    EXPECT_EQ(waited, Timing::ms(2 * 5000 / 50));
  }
  // On a clock that moves while the yield runs (a window that takes its
  // time), the wait ends on that clock, not after every slice slept.
  auto now = std::chrono::steady_clock::now();
  Timing moving;
  moving.sleep = [&now](Timing::ms d) { now += d; };
  moving.clock = [&now] { return now; };
  SetEventYield([&now] { now += Timing::ms(15); });
  {
    ScopedTiming timing(moving);
    const auto start = now;
    Wait(Timing::ms(1000));
    EXPECT_GE(now - start, Timing::ms(1000));
    EXPECT_LT(now - start, Timing::ms(1000) + kEventYieldSlice + Timing::ms(15));
  }
  SetEventYield(previous);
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
