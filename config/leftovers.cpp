#include "config/leftovers.h"

#include "base/scratch_file.h"
#include "base/scratch_sweep.h"
#include "config/global_config.h"
#include "config/module_names.h"

void RemoveLeftoverScratchFiles(const std::string& programDirectory) {
  SweepBesideScratchFiles(programDirectory);
  SweepTemporaryFiles(SystemTempDirectory(), StaleTemporaryAge());
  const GlobalConfig& config = GetGlobalConfig();
  for (const auto& game : config.configuredGames) {
    const GameLayout layout = GameLayoutFor(game->path, config.PathSeparator());
    for (const std::string& directory : {layout.modules, layout.pages, layout.libraries})
      SweepBesideScratchFiles(directory);
  }
}
