// Lets pending window events run while the engine waits: on the network, and
// in every fixed wait (Wait in base/timing.h). Downloads and waits run on the
// GUI thread; the engine links no window library, so the graphical program
// installs its own yield here (for example one that calls
// wxTheApp->Yield(true)). Without one installed, yielding does nothing.
#pragma once

#include <chrono>
#include <functional>

// While a yield is installed, waits wake up this often to run it: short
// enough for a window to repaint and answer its buttons without a lag.
constexpr std::chrono::milliseconds kEventYieldSlice{20};

// Installs the yield; an empty function removes it. Returns the previous one.
std::function<void()> SetEventYield(std::function<void()> yield);
// Runs the installed yield, if any. Calls made from inside the yield itself
// (a handler that downloads again) are ignored.
void YieldToEvents();
// True when a yield is installed.
bool HasEventYield();
