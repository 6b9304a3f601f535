#include "base/timing.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "base/event_yield.h"

namespace {

Timing DefaultTiming() {
  Timing t;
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
      t.probeTimeout = scaled(t.probeTimeout);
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
    }
  }
  if (const char* limit = std::getenv("RVSETUP_MODULE_PROBE_LIMIT")) {
    char* end = nullptr;
    const long long value = std::strtoll(limit, &end, 10);
    if (end != limit && *end == '\0' && value >= 1 && value <= 600000) t.moduleProbeLimit = Timing::ms(value);
  }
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

int64_t UnixNow() {
  const Timing& t = Current();
  const auto now = t.calendar ? t.calendar() : std::chrono::system_clock::now();
  return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}
