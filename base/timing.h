// The fixed waits and time-outs of the program, in one place. The defaults are
// the program's real behaviour; tests replace them (SetTiming) so that they
// need not sleep. The environment variable RVSETUP_WAIT_SCALE (a factor such
// as 0.01) shortens every wait of a whole-program run in the same way.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

struct Timing {
  using ms = std::chrono::milliseconds;
  ms answerTimeout{6000};        // no answer from a server within this: timed out
  ms bodySilence{6000};          // a body silent for this long: transfer failed
  ms probeTimeout{6000};         // bound of one server probe
  ms blockPause{100};            // pause after each 4096-byte block of a body
  ms afterGameUpdate{1000};      // after each game updated in a run
  ms shortWait{3000};            // the three-second waits
  ms newVersionNotice{4000};     // after the new-version notice
  ms securityFilePause{1000};    // after each game's security information
  ms moduleStepPause{1000};      // before each module is fetched and installed
  ms handOverWait{4000};         // a new copy waits at most this long for the old one to let go
  ms setupStepPause{4000};       // after the self-update's digest-check and restart notices
  ms setupMismatchNotice{6000};  // the self-update's wrong-digest notice stays this long
  ms transferGrace{60000};       // a body is held to the minimum average rate after this
  ms runLockWait{10000};         // a run lock held by another copy is waited for this long
  // A module file changed less than this long ago is read again next time
  // rather than remembered: within the resolution of file time stamps (2 s on
  // some file systems) a rewrite may not show.
  ms moduleSettleTime{2000};
  // A copy of the program asking a module library for its version is ended
  // after this long (RVSETUP_MODULE_PROBE_LIMIT, milliseconds). A limit, not
  // a wait: RVSETUP_WAIT_SCALE leaves it as it is.
  ms moduleProbeLimit{10000};
  // A signed file refused as a pair that does not agree (a mirror caught
  // between replacing the file and its signature) is fetched once more with
  // its signature after this.
  ms signedPairRetry{2000};
  // Retries of a download after a failure that may pass (no connection, a
  // body cut short, a 5xx answer): the first pause, doubled after each try up
  // to the longest pause, each drawn at random between its half and its
  // whole (so that many clients that failed together do not come back
  // together). No try starts once the retries would pass the total bound
  // (RVSETUP_RETRY_PAUSE, RVSETUP_RETRY_MAX_PAUSE, RVSETUP_RETRY_TOTAL,
  // RVSETUP_RETRIES; milliseconds, except the count of retries).
  ms retryPause{2000};
  ms retryMaxPause{30000};
  ms retryTotal{120000};
  int retries{4};
  // A server that asks for a pause (Retry-After) longer than this is not
  // tried again in this run (RVSETUP_RETRY_AFTER_MAX, milliseconds).
  ms retryAfterMax{60000};
  // One second of a wait that a server (Retry-After) or the command line
  // (--random-delay) gives in seconds.
  ms second{1000};
  // Sleeps for the given time; replaceable so tests can record or skip waits.
  std::function<void(ms)> sleep;
  // The clock that measures how long a transfer has run; empty: the steady
  // clock. Tests move it on without waiting.
  std::function<std::chrono::steady_clock::time_point()> clock;
  // The calendar clock that signed files' time stamps and expiry are held
  // against; empty: the system clock. Tests set any date.
  std::function<std::chrono::system_clock::time_point()> calendar;
  // Random numbers for the spread of pauses; empty: the system's random
  // source. Tests fix them.
  std::function<uint64_t()> random;
};

// The timing in force (created from the defaults and RVSETUP_WAIT_SCALE).
const Timing& GetTiming();
// Replaces the timing in force; returns the previous one.
Timing SetTiming(const Timing& timing);
// Waits through the timing's sleep function. While an event yield is
// installed (base/event_yield.h) the wait is slept in slices with the yield
// run between them, so that a window keeps painting and answering; it still
// lasts the whole duration, on the timing's clock (or, where the clock does
// not move, as tests' sleep functions leave it, by the time slept).
void Wait(Timing::ms duration);
// Reads the timing's clock.
std::chrono::steady_clock::time_point Now();
// A random number from the timing's source.
uint64_t RandomNumber();
// The share of `whole` that `number` is of all 64-bit numbers: 0 gives
// nothing, the largest number the whole.
Timing::ms ShareOf(Timing::ms whole, uint64_t number);
// A random length between `low` and `high` (both included).
Timing::ms RandomBetween(Timing::ms low, Timing::ms high);
// Reads the timing's calendar clock, in seconds since 1970 (UTC).
int64_t UnixNow();
