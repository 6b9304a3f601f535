// Names from outside (the update servers) that the program turns into
// directory names and URL paths.
#pragma once

#include <string>

// True when the name is usable as one directory name on every system the
// program runs on: only letters, digits, "_" and "-", and not a Windows device
// name such as "CON" or "nul" (in any letter case).
bool IsSafeDirectoryName(const std::string& name);
