// The three module kinds (client, agent, server) and the five fixed module
// files of a game's "rv" directory, as one table that the security
// information, the installed-version reader, the update tests and the
// installation all walk instead of naming each kind's fields themselves.
#pragma once

#include <cstdint>
#include <string>

#include "config/configured_game.h"
#include "config/supported_game.h"

// How a kind's version entry point is called (the arguments differ per kind).
enum class EntryCall { kClient, kAgent, kServer };

struct ModuleKind {
  char letter;       // as the security information and page names spell it
  const char* word;  // "client", "agent", "server"
  // The server module exists only for the build's own platform: its section
  // runs, and its page is kept, only for the set of the build's letter.
  bool ownPlatformOnly;
  // The kind's newest release in a LatestModuleSet.
  int32_t LatestModuleSet::*version;
  std::string LatestModuleSet::*digest;
  std::string LatestModuleSet::*tailDigest;
  // The version entry point, then the name tried when it is not exported.
  const char* entryName;
  const char* entryFallback;
  EntryCall call;
};

// One of the five fixed module files: the kind's own module, or the game
// server's copy of it ("rvcls", "rvags"), which has no per-user copy and no
// kept-page test of its own.
struct ModuleFile {
  const char* name;  // before the extension: "rvcl"
  const ModuleKind& kind;
  bool serverCopy;
  // The installed file's fields in a ModuleVersion.
  int32_t ModuleVersion::*version;
  std::string ModuleVersion::*digest;
  std::string ModuleVersion::*tailDigest;
};

inline constexpr int kModuleKindCount = 3;
inline constexpr int kModuleFileCount = 5;

// Client, agent, server.
extern const ModuleKind kModuleKinds[kModuleKindCount];
extern const ModuleKind& kClientModule;
extern const ModuleKind& kAgentModule;
extern const ModuleKind& kServerModule;

// "rvcl", "rvcls", "rvag", "rvags", "rvsv", in the order they are read.
extern const ModuleFile kModuleFiles[kModuleFileCount];

// The kind of a security-information letter; null for any other letter
// (lower-case ones included).
const ModuleKind* FindModuleKind(char letter);
// The kind's own module file ("rvcl" for the client) and its server copy
// (null for the server, which has none).
const ModuleFile& PrimaryFile(const ModuleKind& kind);
const ModuleFile* ServerCopyFile(const ModuleKind& kind);
// Whether the set publishes a release of the kind. A set without the kind's
// line, or with a version that is no release (0 or less), asks nothing of
// that kind: no page of it is fetched or kept, nothing of it is installed.
bool PublishesKind(const LatestModuleSet& set, const ModuleKind& kind);
