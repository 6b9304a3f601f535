// A game of the global configuration file with its install hints and the
// newest module sets per platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One character naming a platform build: "W", "V", "L", "K", "M".
using PlatformLetter = char;

// Module kinds as the security information names them.
constexpr char kClientKind = 'C';
constexpr char kAgentKind = 'A';
constexpr char kServerKind = 'S';

struct InstallHint {
  PlatformLetter platformLetter = 0;
  std::string expression;
};

// The library extension that module sets of a platform letter carry.
std::string LibraryExtensionForLetter(PlatformLetter letter);

// A patch that the security information offers beside a module's page: it
// turns the library of an earlier version, known by its digests, into the
// library of toVersion.
struct ModulePatch {
  char kind = 0;  // 'C', 'A' or 'S'
  int32_t toVersion = 0;
  int32_t fromVersion = 0;
  uint64_t size = 0;   // of the patch file
  std::string digest;  // MD5 of the patch file
  std::string fromDigest, fromTailDigest;
};

struct LatestModuleSet {
  explicit LatestModuleSet(PlatformLetter letter);

  PlatformLetter platformLetter;
  int32_t clientVersion = -1;
  int32_t agentVersion = -1;
  int32_t serverVersion = -1;
  std::string clientDigest, agentDigest, serverDigest;
  std::string clientTailDigest, agentTailDigest, serverTailDigest;
  std::string libraryExtension;
  // The patches the game's security information offers for this platform.
  std::vector<ModulePatch> patches;
};

class SupportedGame {
 public:
  SupportedGame(std::string abbreviation, std::string displayName, int32_t iconIndex);

  bool SupportsPlatform(PlatformLetter letter) const;
  int PlatformCount() const { return static_cast<int>(osLetters.size()); }
  LatestModuleSet* FindLatestModules(PlatformLetter letter) const;
  void SetLatestModule(PlatformLetter letter, char kind, int32_t version, const std::string& digest,
                       const std::string& tailDigest);
  void AddHint(const InstallHint& hint) { hints.push_back(hint); }

  const std::string& GetAbbreviation() const { return abbreviation; }
  const std::string& GetDisplayName() const { return displayName; }
  int32_t GetIconIndex() const { return iconIndex; }

  std::vector<InstallHint> hints;
  std::string abbreviation;
  std::string displayName;
  int32_t iconIndex = 0;
  std::vector<std::unique_ptr<LatestModuleSet>> latestModules;
  std::vector<std::string> osLetters;
  // The time (unix seconds) at which the publisher says it signed the game's
  // current "rvsecsv.htm"; 0 when the global configuration names none. No
  // signed copy older than that is taken, even the first one.
  int64_t securitySignedAt = 0;
};
