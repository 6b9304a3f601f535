// Filling an outdated entry of a game from an up-to-date entry of the same
// game, so that a second install directory needs no download.
#include "config/global_config.h"
#include "base/text_lines.h"
#include "engine/file_install.h"
#include "engine/game_layout.h"
#include "config/module_names.h"
#include "engine/updater.h"

int32_t RVGameUpdater::CopyFromTwin(ConfiguredGame& target, const ConfiguredGame* source,
                                    const ProgressCallback&, int, std::string& errorText) {
  if (!source) {
    errorText = "ERROR: The game \"" + target.abbreviation +
                "\" is no longer supported.  Please remove it from the list of games.";
    return UpdateResult::GameNotSupported;
  }
  const int32_t result = EnsureGameDirectories(target, errorText);
  if (result != UpdateResult::Ok) return result;

  const GlobalConfig& config = GetGlobalConfig();
  const char separator = config.PathSeparator();
  const GameLayout from = GameLayoutFor(source->path, separator);
  const GameLayout to = GameLayoutFor(target.path, separator);
  const std::string extension = config.GetLibraryExtension();
  auto copyModule = [&](const std::string& name) {
    CopyFileInto(from.modules + name, to.modules + name);
  };

  // Every copy replaces its target; none of their outcomes decides anything.
  if (target.ClientNeedsUpdate()) {
    copyModule("rvcl." + extension);
    copyModule("rvcls." + extension);
  }
  if (target.AgentNeedsUpdate()) {
    copyModule("rvag." + extension);
    copyModule("rvags." + extension);
  }
  if (target.ServerNeedsUpdate()) copyModule("rvsv." + extension);

  if (const SupportedGame* game = config.FindGame(source->abbreviation)) {
    for (const auto& set : game->latestModules) {
      const PlatformLetter letter = set->platformLetter;
      std::vector<std::string> pages = {ModulePageName(letter, kClientKind, set->clientVersion),
                                        ModulePageName(letter, kAgentKind, set->agentVersion)};
      if (letter == config.platformLetter) pages.push_back(ModulePageName(letter, kServerKind, set->serverVersion));
      for (const std::string& page : pages) CopyFileInto(from.pages + page, to.pages + page);
      const std::string setExtension = FixedModuleExtension(config, *set);
      for (const char* name : {"rvcl.", "rvag.", "rvsv."})
        if (IsExistingFile(from.modules + name + setExtension)) copyModule(name + setExtension);
    }
  }
  target.ReadInstalledVersions();
  return UpdateResult::Ok;
}
