// Installed module versions of a configured game: reading them from the module
// libraries, their display texts, and the tests against the newest modules.
#include <cstdarg>
#include <cstdio>

#include "base/system_calls.h"
#include "base/text_lines.h"
#include "config/configured_game.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "config/module_reading.h"

namespace {

RV_PRINTF_FORMAT(1, 2) std::string Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The newest set of the game for this build, when the game and set exist and
// the set names a version of the kind.
const LatestModuleSet* NewestSet(const std::string& abbreviation, const ModuleKind& kind) {
  const GlobalConfig& config = GetGlobalConfig();
  const SupportedGame* game = config.FindGame(abbreviation);
  if (!game) return nullptr;
  const LatestModuleSet* set = game->FindLatestModules(config.platformLetter);
  if (!set || !PublishesKind(*set, kind)) return nullptr;
  return set;
}

bool DiffersFrom(const ModuleVersion& installed, const LatestModuleSet& newest, const ModuleFile& file) {
  const ModuleKind& kind = file.kind;
  return installed.*(file.digest) != newest.*(kind.digest) ||
         installed.*(file.tailDigest) != newest.*(kind.tailDigest) ||
         newest.*(kind.version) != installed.*(file.version);
}

// The test of one module file. A kind's own module also needs its per-user
// copy and the kept pages (of every set, or of the own set only for the
// server); the server's copies are compared with the newest module alone.
bool FileNeedsUpdate(const ConfiguredGame& game, const ModuleFile& file) {
  const LatestModuleSet* newest = NewestSet(game.abbreviation, file.kind);
  if (!newest) return false;
  if (file.serverCopy) return DiffersFrom(game, *newest, file);
  const GlobalConfig& config = GetGlobalConfig();
  if (config.ntSixOrLater) {
    // An empty game data directory means the abbreviation is unsafe as a
    // directory name: there can be no copy below it.
    const std::string dataDir = config.GetGameDataDir(game.abbreviation);
    if (dataDir.empty() || !IsExistingFile(dataDir + "\\rv\\" + file.name + ".dll")) return true;
  }
  if (DiffersFrom(game, *newest, file)) return true;

  const std::string htmDir = GameLayoutFor(game.path, config.PathSeparator()).pages;
  const SupportedGame* supported = config.FindGame(game.abbreviation);
  for (const auto& set : supported->latestModules) {
    if (file.kind.ownPlatformOnly && set.get() != newest) continue;
    // Another platform's set that does not publish the kind has no page of it.
    if (!PublishesKind(*set, file.kind)) continue;
    const std::string name =
        ModulePageName(set->platformLetter, file.kind.letter, (*set).*(file.kind.version));
    if (!IsExistingFile(htmDir + name)) return true;
  }
  return false;
}

}  // namespace

void ConfiguredGame::ReadInstalledVersions() { ReadInstalledVersionsOf(std::vector<ConfiguredGame*>{this}); }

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

bool ConfiguredGame::ModuleNeedsUpdate(const ModuleFile& file) const { return FileNeedsUpdate(*this, file); }

bool ConfiguredGame::KindNeedsUpdate(const ModuleKind& kind) const {
  for (const ModuleFile& file : kModuleFiles)
    if (&file.kind == &kind && FileNeedsUpdate(*this, file)) return true;
  return false;
}

bool ConfiguredGame::NeedsUpdate() const {
  // In file order: client, server's client, agent, server's agent, server.
  for (const ModuleFile& file : kModuleFiles)
    if (FileNeedsUpdate(*this, file)) return true;
  return false;
}
