// Installed module versions of a configured game: reading them from the module
// libraries, their display texts, and the tests against the newest modules.
#include <cstdarg>
#include <cstdio>

#include <wx/dynlib.h>
#include <wx/log.h>

#include "config/configured_game.h"
#include "config/global_config.h"
#include "base/text_lines.h"
#include "base/digest.h"
#include "config/module_names.h"

// The entry points use the cdecl convention; only 32-bit x86 has others.
#if defined(__i386__) || defined(_M_IX86)
#define RV_CDECL __attribute__((cdecl))
#else
#define RV_CDECL
#endif

namespace {

using ClientEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using AgentEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t);
using ServerEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

enum class Entry { kClient, kAgent, kServer };

int32_t CallEntry(Entry entry, void* symbol) {
  switch (entry) {
    case Entry::kClient: return reinterpret_cast<ClientEntry>(symbol)(0, 17, 0, 0, 0);
    case Entry::kAgent: return reinterpret_cast<AgentEntry>(symbol)(0, 77, 0, 0);
    case Entry::kServer: return reinterpret_cast<ServerEntry>(symbol)(0, 17, 0, 0, 0, 0);
  }
  return -1;
}

// Loads the library with every symbol resolved (an unresolved one makes the
// load fail instead of ending the process later) and asks it for its version.
int32_t ReadModuleVersion(const std::string& file, Entry entry, const char* name,
                          const char* fallback) {
  if (!IsExistingFile(file)) return -1;
  wxDynamicLibrary library;
  if (!library.Load(wxString::FromUTF8(file), wxDL_NOW | wxDL_VERBATIM | wxDL_QUIET)) return -1;
  bool found = false;
  void* symbol = library.GetSymbol(name, &found);
  if (!found || !symbol) symbol = library.GetSymbol(fallback, &found);
  if (!found || !symbol) return -1;
  return CallEntry(entry, symbol);
}

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The newest set of the game for this build, when the game and set exist and
// the set names a version of the kind.
const LatestModuleSet* NewestSet(const std::string& abbreviation, int32_t LatestModuleSet::*version) {
  const GlobalConfig& config = GetGlobalConfig();
  const SupportedGame* game = config.FindGame(abbreviation);
  if (!game) return nullptr;
  const LatestModuleSet* set = game->FindLatestModules(config.platformLetter);
  if (!set || set->*version <= 0) return nullptr;
  return set;
}

// What one kind's test compares and where its copies lie.
struct KindFields {
  int32_t LatestModuleSet::*newestVersion;
  std::string LatestModuleSet::*newestDigest;
  std::string LatestModuleSet::*newestTailDigest;
  int32_t ModuleVersion::*version;
  std::string ModuleVersion::*digest;
  std::string ModuleVersion::*tailDigest;
};

constexpr KindFields kClientFields{&LatestModuleSet::clientVersion, &LatestModuleSet::clientDigest,
                                   &LatestModuleSet::clientTailDigest, &ModuleVersion::clientVersion,
                                   &ModuleVersion::clientDigest, &ModuleVersion::clientTailDigest};
constexpr KindFields kServerClientFields{
    &LatestModuleSet::clientVersion, &LatestModuleSet::clientDigest, &LatestModuleSet::clientTailDigest,
    &ModuleVersion::serverClientVersion, &ModuleVersion::serverClientDigest,
    &ModuleVersion::serverClientTailDigest};
constexpr KindFields kAgentFields{&LatestModuleSet::agentVersion, &LatestModuleSet::agentDigest,
                                  &LatestModuleSet::agentTailDigest, &ModuleVersion::agentVersion,
                                  &ModuleVersion::agentDigest, &ModuleVersion::agentTailDigest};
constexpr KindFields kServerAgentFields{
    &LatestModuleSet::agentVersion, &LatestModuleSet::agentDigest, &LatestModuleSet::agentTailDigest,
    &ModuleVersion::serverAgentVersion, &ModuleVersion::serverAgentDigest,
    &ModuleVersion::serverAgentTailDigest};
constexpr KindFields kServerFields{&LatestModuleSet::serverVersion, &LatestModuleSet::serverDigest,
                                   &LatestModuleSet::serverTailDigest, &ModuleVersion::serverVersion,
                                   &ModuleVersion::serverDigest, &ModuleVersion::serverTailDigest};

bool DiffersFrom(const ModuleVersion& installed, const LatestModuleSet& newest, const KindFields& f) {
  return installed.*(f.digest) != newest.*(f.newestDigest) ||
         installed.*(f.tailDigest) != newest.*(f.newestTailDigest) ||
         newest.*(f.newestVersion) != installed.*(f.version);
}

// Which of the game's sets must have a kept page in the "htm" sub-directory.
enum class KeptCopies { kEverySet, kOwnSet };

// The test of a module kind that the game directory itself holds (client,
// agent, server): the per-user copy, the module, and the kept pages.
bool KindNeedsUpdate(const ConfiguredGame& game, const KindFields& f, const char* moduleName,
                     char kind, KeptCopies kept) {
  const LatestModuleSet* newest = NewestSet(game.abbreviation, f.newestVersion);
  if (!newest) return false;
  const GlobalConfig& config = GetGlobalConfig();
  if (config.ntSixOrLater) {
    // An empty game data directory means the abbreviation is unsafe as a
    // directory name: there can be no copy below it.
    const std::string dataDir = config.GetGameDataDir(game.abbreviation);
    if (dataDir.empty() || !IsExistingFile(dataDir + "\\rv\\" + moduleName + ".dll")) return true;
  }
  if (DiffersFrom(game, *newest, f)) return true;

  const std::string htmDir = GameLayoutFor(game.path, config.PathSeparator()).pages;
  const SupportedGame* supported = config.FindGame(game.abbreviation);
  for (const auto& set : supported->latestModules) {
    if (kept == KeptCopies::kOwnSet && set.get() != newest) continue;
    const std::string name = ModulePageName(set->platformLetter, kind, (*set).*(f.newestVersion));
    if (!IsExistingFile(htmDir + name)) return true;
  }
  return false;
}

bool CompanionNeedsUpdate(const ConfiguredGame& game, const KindFields& f) {
  const LatestModuleSet* newest = NewestSet(game.abbreviation, f.newestVersion);
  return newest && DiffersFrom(game, *newest, f);
}

}  // namespace

void ConfiguredGame::ReadInstalledVersions() {
  const GlobalConfig& config = GetGlobalConfig();
  const std::string moduleDir = GameLayoutFor(path, config.PathSeparator()).modules;
  const std::string ext = "." + config.GetLibraryExtension();

  struct Module {
    const char* name;
    Entry entry;
    const char* entryName;
    const char* fallback;
    int32_t ModuleVersion::*version;
    std::string ModuleVersion::*digest;
    std::string ModuleVersion::*tailDigest;
  };
  static const Module kModules[] = {
      {"rvcl", Entry::kClient, "cb", "_cb", &ModuleVersion::clientVersion,
       &ModuleVersion::clientDigest, &ModuleVersion::clientTailDigest},
      {"rvcls", Entry::kClient, "cb", "_cb", &ModuleVersion::serverClientVersion,
       &ModuleVersion::serverClientDigest, &ModuleVersion::serverClientTailDigest},
      {"rvag", Entry::kAgent, "a", "_a", &ModuleVersion::agentVersion, &ModuleVersion::agentDigest,
       &ModuleVersion::agentTailDigest},
      {"rvags", Entry::kAgent, "a", "_a", &ModuleVersion::serverAgentVersion,
       &ModuleVersion::serverAgentDigest, &ModuleVersion::serverAgentTailDigest},
      {"rvsv", Entry::kServer, "sb", "_sb", &ModuleVersion::serverVersion,
       &ModuleVersion::serverDigest, &ModuleVersion::serverTailDigest},
  };

  {
    // A module that cannot be loaded must not produce a message window.
    wxLogNull quiet;
    for (const Module& m : kModules)
      this->*(m.version) = ReadModuleVersion(moduleDir + m.name + ext, m.entry, m.entryName, m.fallback);
  }
  for (const Module& m : kModules) {
    FileDigestPair digests = FileDigests(moduleDir + m.name + ext);
    this->*(m.digest) = std::move(digests.whole);
    this->*(m.tailDigest) = std::move(digests.tail);
  }
}

std::string ConfiguredGame::ClientVersionText() const {
  if (clientVersion > 0 && agentVersion > 0)
    return Format("(v%d.%03d | A%d)", clientVersion / 1000, clientVersion % 1000, agentVersion);
  return "Not Installed";
}

std::string ConfiguredGame::ServerVersionText() const {
  if (serverVersion > 0)
    return Format("(v%d.%03d | A%d | C%d.%03d)", serverVersion / 1000, serverVersion % 1000,
                         serverAgentVersion, serverClientVersion / 1000, serverClientVersion % 1000);
  return "Not Installed";
}

bool ConfiguredGame::ClientNeedsUpdate() const {
  return KindNeedsUpdate(*this, kClientFields, "rvcl", kClientKind, KeptCopies::kEverySet);
}

bool ConfiguredGame::ServerClientNeedsUpdate() const {
  return CompanionNeedsUpdate(*this, kServerClientFields);
}

bool ConfiguredGame::AgentNeedsUpdate() const {
  return KindNeedsUpdate(*this, kAgentFields, "rvag", kAgentKind, KeptCopies::kEverySet);
}

bool ConfiguredGame::ServerAgentNeedsUpdate() const {
  return CompanionNeedsUpdate(*this, kServerAgentFields);
}

bool ConfiguredGame::ServerNeedsUpdate() const {
  return KindNeedsUpdate(*this, kServerFields, "rvsv", kServerKind, KeptCopies::kOwnSet);
}

bool ConfiguredGame::NeedsUpdate() const {
  return ClientNeedsUpdate() || ServerClientNeedsUpdate() || AgentNeedsUpdate() ||
         ServerAgentNeedsUpdate() || ServerNeedsUpdate();
}
