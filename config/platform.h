// Platform identity: the build's letter and version, the tag sent to the
// update servers, and the file extensions of the running system. The table
// logic is kept in pure functions so that every letter and family can be
// checked on any build.
#pragma once

#include <string>

#include "config/supported_game.h"

// The letter of this build, fixed at compile time.
PlatformLetter BuildPlatformLetter();

// The operating-system family names as the GUI library reports them.
inline constexpr const char* kWindowsFamily = "Windows";
inline constexpr const char* kUnixFamily = "Unix";
inline constexpr const char* kMacFamily = "Macintosh";

int OwnVersionForLetter(PlatformLetter letter);
std::string PlatformTagForLetter(PlatformLetter letter);
std::string LibraryExtensionForFamily(const std::string& family);
std::string ExecutableExtensionForFamily(const std::string& family);
bool LettersMatch(PlatformLetter buildLetter, PlatformLetter setLetter);
bool IsNtSixOrLater(const std::string& family, int major);

// The running system as the GUI library reports it.
struct OsIdentity {
  std::string family;  // "Windows", "Unix", "Macintosh" or anything else
  int id = 0;
  int major = -1;
  int minor = -1;
};
OsIdentity QueryOsIdentity();

// The per-user local data directory of the application, with the trailing
// application name replaced by "Ravelor".
std::string ComputeUserDataDir();

// The game's directory inside userDataDir, or the empty string when the
// abbreviation could lead outside it (separators, drive colons, "..").
std::string GameDataDirFor(const std::string& userDataDir, const std::string& abbreviation);
