// The plan of one configured entry as the update would make it now, without
// holds or other entries: what tests that drive one game's steps pass on.
#pragma once

#include "config/game_holds.h"
#include "config/global_config.h"
#include "config/update_plan.h"

inline GamePlan PlanNow(const GlobalConfig& config, const ConfiguredGame& game) {
  return PlanOf(config, game, GameHolds(config.IsWindows()));
}

// Whether an update would change anything of the entry.
inline bool NeedsUpdate(const GlobalConfig& config, const ConfiguredGame& game) {
  return PlanNow(config, game).Waits();
}

// Whether an update would fetch the module file.
inline bool ModuleNeedsUpdate(const GlobalConfig& config, const ConfiguredGame& game,
                              const ModuleFile& file) {
  return PlanNow(config, game).Of(file).step == ModuleStep::kFetch;
}
