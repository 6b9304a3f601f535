#include "base/timing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>

#include "base/event_yield.h"

namespace {

// A whole number from the environment within [low, high]; `fallback` when the
// variable is unset or not such a number.
long long Setting(const char* name, long long low, long long high, long long fallback) {
  const char* text = std::getenv(name);
  if (!text) return fallback;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && value >= low && value <= high ? value : fallback;
}

Timing DefaultTiming() {
  Timing t;
  t.retryPause = Timing::ms(Setting("RVSETUP_RETRY_PAUSE", 0, 3600000, t.retryPause.count()));
  t.retryMaxPause = Timing::ms(Setting("RVSETUP_RETRY_MAX_PAUSE", 0, 3600000, t.retryMaxPause.count()));
  t.retryTotal = Timing::ms(Setting("RVSETUP_RETRY_TOTAL", 0, 86400000, t.retryTotal.count()));
  t.retries = static_cast<int>(Setting("RVSETUP_RETRIES", 0, 100, t.retries));
  t.retryAfterMax = Timing::ms(Setting("RVSETUP_RETRY_AFTER_MAX", 0, 86400000, t.retryAfterMax.count()));
  if (const char* scale = std::getenv("RVSETUP_WAIT_SCALE")) {
    // A value that is not a number as a whole leaves every wait as it is.
    char* end = nullptr;
    const double factor = std::strtod(scale, &end);
    if (end != scale && *end == '\0' && factor > 0 && factor <= 1) {
      auto scaled = [factor](Timing::ms d) {
        return Timing::ms(static_cast<long long>(static_cast<double>(d.count()) * factor));
      };
      t.answerTimeout = scaled(t.answerTimeout);
      t.bodySilence = scaled(t.bodySilence);
      // A probe cut too short calls a good but busy server unreachable, and
      // a file it holds then looks missing: scaled, it keeps a second.
      t.probeTimeout = std::max(scaled(t.probeTimeout), std::min(t.probeTimeout, Timing::ms(1000)));
      t.blockPause = scaled(t.blockPause);
      t.afterGameUpdate = scaled(t.afterGameUpdate);
      t.shortWait = scaled(t.shortWait);
      t.newVersionNotice = scaled(t.newVersionNotice);
      t.securityFilePause = scaled(t.securityFilePause);
      t.signedPairRetry = scaled(t.signedPairRetry);
      t.moduleStepPause = scaled(t.moduleStepPause);
      t.handOverWait = scaled(t.handOverWait);
      t.setupStepPause = scaled(t.setupStepPause);
      t.setupMismatchNotice = scaled(t.setupMismatchNotice);
      t.transferGrace = scaled(t.transferGrace);
      t.runLockWait = scaled(t.runLockWait);
      t.moduleSettleTime = scaled(t.moduleSettleTime);
      t.retryPause = scaled(t.retryPause);
      t.retryMaxPause = scaled(t.retryMaxPause);
      t.retryTotal = scaled(t.retryTotal);
      t.retryAfterMax = scaled(t.retryAfterMax);
      t.second = scaled(t.second);
    }
  }
  t.moduleProbeLimit =
      Timing::ms(Setting("RVSETUP_MODULE_PROBE_LIMIT", 1, 600000, t.moduleProbeLimit.count()));
  return t;
}

Timing& Current() {
  static Timing timing = DefaultTiming();
  return timing;
}

}  // namespace

const Timing& GetTiming() { return Current(); }

Timing SetTiming(const Timing& timing) {
  Timing previous = Current();
  Current() = timing;
  return previous;
}

namespace {

void Sleep(Timing::ms duration) {
  const Timing& t = Current();
  if (t.sleep) {
    t.sleep(duration);
  } else if (duration.count() > 0) {
    std::this_thread::sleep_for(duration);
  }
}

}  // namespace

void Wait(Timing::ms duration) {
  if (!HasEventYield()) {
    Sleep(duration);
    return;
  }
  // The yield runs handlers that take their own time: the end is read on the
  // clock, so the wait is as long as asked, not longer by every handler.
  const auto start = Now();
  Timing::ms slept{0};
  YieldToEvents();
  while (slept < duration) {
    const auto elapsed = std::chrono::duration_cast<Timing::ms>(Now() - start);
    if (elapsed >= duration) break;
    const Timing::ms slice = std::min<Timing::ms>(kEventYieldSlice, duration - std::max(slept, elapsed));
    Sleep(slice);
    slept += slice;
    YieldToEvents();
  }
}

std::chrono::steady_clock::time_point Now() {
  const Timing& t = Current();
  return t.clock ? t.clock() : std::chrono::steady_clock::now();
}

uint64_t RandomNumber() {
  const Timing& t = Current();
  if (t.random) return t.random();
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

Timing::ms ShareOf(Timing::ms whole, uint64_t number) {
  if (whole.count() <= 0) return Timing::ms(0);
  const double share = static_cast<double>(number) / static_cast<double>(UINT64_MAX);
  return std::min(whole, Timing::ms(std::llround(share * static_cast<double>(whole.count()))));
}

Timing::ms RandomBetween(Timing::ms low, Timing::ms high) {
  if (high <= low) return low;
  return low + ShareOf(high - low, RandomNumber());
}

int64_t UnixNow() {
  const Timing& t = Current();
  const auto now = t.calendar ? t.calendar() : std::chrono::system_clock::now();
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}
