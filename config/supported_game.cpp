/*
 * Looks up and fills a game's module sets, one per platform letter. SetLatestModule finds or
 * creates the set, then writes through the member pointers of the kind's table entry, so that one
 * path serves every kind.
 */
#include "config/supported_game.h"

#include "config/module_kind.h"

std::string LibraryExtensionForLetter(PlatformLetter letter) {
  switch (letter) {
    case 'K':
      return "s64";
    case 'L':
      return "so";
    case 'M':
      return "mac";
    case 'V':
      return "d64";
    case 'W':
      return "dll";
    default:
      return "xxx";
  }
}

LatestModuleSet::LatestModuleSet(PlatformLetter letter) : platformLetter(letter) {}

SupportedGame::SupportedGame(std::string abbreviationIn, std::string displayNameIn, int32_t iconIndexIn)
    : abbreviation(std::move(abbreviationIn)),
      displayName(std::move(displayNameIn)),
      iconIndex(iconIndexIn) {}

bool SupportedGame::SupportsPlatform(PlatformLetter letter) const {
  // The supported platforms are stored as strings, so the letter is compared as a string of one
  // character.
  const std::string wanted(1, letter);
  for (const auto& os : osLetters)
    if (os == wanted) return true;
  return false;
}

// The game keeps ownership of the set. The pointer survives growth of the list, since each set has
// its own allocation.
LatestModuleSet* SupportedGame::FindLatestModules(PlatformLetter letter) const {
  for (const auto& set : latestModules)
    if (set->platformLetter == letter) return set.get();
  return nullptr;
}

void SupportedGame::SetLatestModule(PlatformLetter letter, char kind, int32_t version,
                                    const std::string& digest, const std::string& tailDigest) {
  LatestModuleSet* set = FindLatestModules(letter);
  if (!set) {
    latestModules.push_back(std::make_unique<LatestModuleSet>(letter));
    set = latestModules.back().get();
  }
  set->libraryExtension = LibraryExtensionForLetter(letter);
  const ModuleKind* moduleKind = FindModuleKind(kind);
  // An unknown kind still leaves the set in place, with its extension but without a new version or
  // digests.
  if (!moduleKind) return;
  set->*(moduleKind->version) = version;
  set->*(moduleKind->digest) = digest;
  set->*(moduleKind->tailDigest) = tailDigest;
}
