/*
 * Rewrites a path from its Linux x86-64 form to this build's form, one component at a time. Here
 * cuts at each slash, Component renames the names it recognises and passes others through, and the
 * pieces are joined with the system's separator.
 */
#include "support/test_platform.h"

#include <cctype>

#include "config/supported_game.h"
#include "support/test_modules.h"

namespace test_platform {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "kc002345.htm" or "ka000012.s64": a page or versioned copy of the K set.
bool IsOwnSetName(const std::string& name) {
  if (name.size() != 12 || name[0] != 'k' || !std::isalpha(static_cast<unsigned char>(name[1]))) return false;
  for (size_t i = 2; i < 8; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return EndsWith(name, ".htm") || EndsWith(name, ".s64");
}

std::string Component(std::string name) {
  if (IsOwnSetName(name)) {
    name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter())));
    // The first 9 characters of "kc002345.s64" are "kc002345.", dot included, so only the
    // extension changes.
    if (EndsWith(name, ".s64")) name = name.substr(0, 9) + LibraryExtensionForLetter(Letter());
  } else if (EndsWith(name, ".so")) {
    // Drops just "so" and keeps the dot: "rvcl.so" becomes "rvcl.dll" on Windows.
    name = name.substr(0, name.size() - 2) + test_modules::kSystemLibraryExtension;
  }
  return name;
}

}  // namespace

std::string Here(const std::string& linuxPath) {
  std::string result;
  size_t at = 0;
  for (;;) {
    const size_t end = linuxPath.find('/', at);
    // A leading, doubled or trailing slash gives an empty component, which passes through
    // unchanged.
    result += Component(linuxPath.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return result;
    result += kSeparator;
    at = end + 1;
  }
}

}  // namespace test_platform
