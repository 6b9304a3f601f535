// Replaces the program's waits and time-outs for the life of the object.
#pragma once

#include "base/timing.h"

class ScopedTiming {
 public:
  explicit ScopedTiming(const Timing& timing) : previous_(SetTiming(timing)) {}
  ~ScopedTiming() { SetTiming(previous_); }
  ScopedTiming(const ScopedTiming&) = delete;
  ScopedTiming& operator=(const ScopedTiming&) = delete;

 private:
  Timing previous_;
};

// Network bounds short enough for tests yet far above loopback round trips,
// no pause between body blocks and none before a retry.
inline Timing ShortNetworkTiming() {
  Timing timing;
  timing.retryPause = Timing::ms(0);
  timing.retryMaxPause = Timing::ms(0);
  timing.answerTimeout = Timing::ms(500);
  timing.bodySilence = Timing::ms(500);
  timing.probeTimeout = Timing::ms(500);
  timing.blockPause = Timing::ms(0);
  return timing;
}
