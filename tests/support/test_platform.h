// The platform of the running build as the tests see it: a letter, a system
// of its family, and the names its installs give to files. Tests that install
// modules take names from here, so that the same cases run on every build.
#pragma once

#include <string>

#include "config/platform.h"

namespace test_platform {

// The letter the in-process tests give their configuration and mirror: the
// build's own on Windows ('W'); 'K' on both Linux builds, whose tests keep
// Linux x86 ('L') as the other platform of their mirrors.
inline PlatformLetter Letter() {
#ifdef _WIN32
  return BuildPlatformLetter();
#else
  return 'K';
#endif
}
inline std::string LetterText() { return std::string(1, Letter()); }

// A system of the build's own family at version 6.1; on Windows that is one
// that keeps per-user copies of the modules.
inline OsIdentity Os() {
#ifdef _WIN32
  return OsIdentity{kWindowsFamily, 0, 6, 1};
#else
  return OsIdentity{kUnixFamily, 0, 6, 1};
#endif
}

// The system's path separator, and the line end of the text files that the
// program writes.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline constexpr const char* kLineEnd = "\r\n";
#else
inline constexpr char kSeparator = '/';
inline constexpr const char* kLineEnd = "\n";
#endif

// An absolute path written the Linux way ("/g/one/") as this system writes
// it: unchanged on Linux, C:\g\one\ on Windows.
inline std::string AbsolutePath(std::string linuxPath) {
#ifdef _WIN32
  for (char& c : linuxPath)
    if (c == '/') c = '\\';
  return "C:" + linuxPath;
#else
  return linuxPath;
#endif
}

// The environment variable that the system's temporary directory comes from.
#ifdef _WIN32
inline constexpr const char* kTempVariable = "TMP";
#else
inline constexpr const char* kTempVariable = "TMPDIR";
#endif

// A path below a game directory, given as the Linux x86-64 build names it
// ("rv/rvcl.so", "rv/htm/kc002345.htm", "rv/dll/kc002345.s64"), as this
// build names it: the system's separator, its library extension for the
// fixed module files, and its letter and library extension for the pages and
// versioned copies of its own set. Unchanged on Linux x86-64.
std::string Here(const std::string& linuxPath);

}  // namespace test_platform
