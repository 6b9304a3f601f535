#include "base/event_yield.h"

#include <utility>

namespace {

std::function<void()>& Installed() {
  static std::function<void()> yield;
  return yield;
}

bool inYield = false;

}  // namespace

std::function<void()> SetEventYield(std::function<void()> yield) {
  std::function<void()> previous = std::move(Installed());
  Installed() = std::move(yield);
  return previous;
}

void YieldToEvents() {
  if (!Installed() || inYield) return;
  struct Guard {
    Guard() { inYield = true; }
    ~Guard() { inYield = false; }
  } guard;
  // Copied so that a handler replacing the yield cannot destroy the running one.
  std::function<void()> yield = Installed();
  yield();
}

bool HasEventYield() { return static_cast<bool>(Installed()); }
