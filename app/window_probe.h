// Whether this Windows session can show the program's windows at all.
#pragma once

#ifdef _WIN32

#include <string>

// "" when a top-level window can be created; else the one line (ending in a
// line feed) that tells why the program cannot start, with the system's
// reason. Without windows (Wine with no X display, a session without a
// desktop) every message box of the program would vanish unseen.
std::string WindowsUnavailableLine();

#endif
