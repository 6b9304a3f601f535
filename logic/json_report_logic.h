// The console commands' results as JSON documents, for scripts (--json):
// one document per run, on standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/configured_game.h"
#include "engine/update_check.h"
#include "engine/updater.h"

class GameHolds;
class GlobalConfig;
class WrittenModules;

// -l: every configured game with its index, abbreviation, path, installed
// versions (read here) and held module kinds.
std::string GameListJson(const GlobalConfig& config, const GameHolds& holds);
// -la: the games supported on this system, abbreviation and name.
std::string SupportedGamesJson(const GlobalConfig& config);
// --check: what an update would change, or the failure.
std::string CheckJson(const GlobalConfig& config, const UpdateCheck& check, int status);

// --rollback: what was put back of which entry, or why nothing was.
struct RollbackReport;
std::string RollbackJson(const RollbackReport& report);

// The installed versions of a configured game before an update, by index.
struct VersionsBefore {
  int32_t index;
  ModuleVersion versions;
};
std::vector<VersionsBefore> InstalledVersionsNow(const GlobalConfig& config);
// -u: the result, its text and status, the module files the run changed
// (compared with `before`) and the list as it is afterwards, where each game
// that the run skipped ("skipped"), deferred because a running program holds
// one of its modules ("deferred") or failed while it went on ("failed") says
// so with the result and text of that. Where the run got to its end, each
// game has its "outcome": "updated", "up to date", "held", "restart needed",
// "deferred", "skipped" or "failed". A game whose only waiting modules
// are held has the outcome "held", and a game whose replaced modules running
// programs still have loaded has the outcome "restart needed" with those
// programs ("processes": pid and name). The versions after the run are read
// with what the run has noted of the files it wrote.
std::string UpdateJson(const GlobalConfig& config, const WrittenModules& written, int32_t result,
                       const std::string& text, int status, const std::vector<VersionsBefore>& before,
                       const std::vector<SkippedGame>& skipped, const GameHolds& holds,
                       const std::vector<HeldGame>& held, const std::vector<RestartGame>& restart);
