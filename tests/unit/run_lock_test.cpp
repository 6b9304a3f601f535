#include "base/run_lock.h"

#include <gtest/gtest.h>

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
