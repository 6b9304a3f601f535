// Names of a module release on the update servers and in a game directory,
// and where a game directory keeps the modules.
#pragma once

#include <cstdint>
#include <string>

#include "config/supported_game.h"

// "%c%c%06d" of platform letter, kind letter and version, lower-cased:
// ('W', 'C', 1234) gives "wc001234".
std::string ModuleBaseName(PlatformLetter letter, char kind, int32_t version);
// The module page: base name + ".htm".
std::string ModulePageName(PlatformLetter letter, char kind, int32_t version);
// The page's path on the update servers: "downloads/<abbreviation>/<page>".
std::string ModulePageServerPath(const std::string& abbreviation, const std::string& page);
// A patch beside the page of `version` from the library of fromVersion:
// base name + "-" + the earlier version in six digits + ".rvpatch"
// ('K', 'C', 2346, 2345 gives "kc002346-002345.rvpatch"). Its server path is
// formed like a page's.
std::string ModulePatchName(PlatformLetter letter, char kind, int32_t version, int32_t fromVersion);
// The game's security information on the update servers.
std::string SecurityInfoServerPath(const std::string& abbreviation);

// The digests with which the security information names a module that is not
// published for its platform (its page says "Not Yet Supported"): a line of
// the usual form, which every reader of the format stores, whose whole and
// tail digests are both this text. No file has these MD5 digests, so such a
// module never counts as installed.
inline constexpr const char kUnpublishedDigest[] = "00000000000000000000000000000000";
bool IsUnpublishedModule(const std::string& digest, const std::string& tailDigest);

// A game directory's module places: the fixed module files in "rv", the kept
// module pages in "rv/htm" and the versioned libraries in "rv/dll".
struct GameLayout {
  std::string dir;        // the game directory, ending with the separator
  std::string modules;    // dir + "rv" + separator
  std::string pages;      // modules + "htm" + separator
  std::string libraries;  // modules + "dll" + separator
};
GameLayout GameLayoutFor(const std::string& path, char separator);
