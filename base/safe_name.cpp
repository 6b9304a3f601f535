/*
 * Accepts a name only when each character is on a short ASCII list, and then turns down the device
 * names Windows reserves.
 */
#include "base/safe_name.h"

#include "base/text_util.h"

namespace {
// Compares in upper case only, so the caller folds the name first: "nul" arrives as "NUL".
bool IsDeviceName(const std::string& upper) {
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  // COM1..COM9 and LPT1..LPT9
  return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}
}  // namespace

bool IsSafeDirectoryName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!allowed) return false;
  }
  return !IsDeviceName(UpperCase(name));
}
