#include "config/leftovers.h"

#include "base/scratch_file.h"
#include "base/scratch_sweep.h"
#include "config/global_config.h"
#include "config/module_names.h"

void RemoveLeftoverScratchFiles(const GlobalConfig& config, const std::string& programDirectory) {
  SweepBesideScratchFiles(programDirectory);
  SweepTemporaryFiles(SystemTempDirectory(), StaleTemporaryAge());
  // The user's data directory is shared by the copies of the program in every
  // directory, which hold no common lock: only what no run can still be
  // writing goes.
  if (!config.userDataDir.empty()) SweepBesideScratchFiles(config.userDataDir, StaleTemporaryAge());
  for (const auto& game : config.configuredGames) {
    const GameLayout layout = GameLayoutFor(game->path, config.PathSeparator());
    for (const std::string& directory : {layout.modules, layout.pages, layout.libraries})
      SweepBesideScratchFiles(directory);
  }
}
