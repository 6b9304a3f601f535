// Lets pending window events run while the engine waits on the network.
// Downloads run on the GUI thread; the engine links no window library, so the
// graphical program installs its own yield here (for example one that calls
// wxTheApp->Yield(true)). Without one installed, yielding does nothing.
#pragma once

#include <functional>

// Installs the yield; an empty function removes it. Returns the previous one.
std::function<void()> SetEventYield(std::function<void()> yield);
// Runs the installed yield, if any. Calls made from inside the yield itself
// (a handler that downloads again) are ignored.
void YieldToEvents();
// True when a yield is installed.
bool HasEventYield();
