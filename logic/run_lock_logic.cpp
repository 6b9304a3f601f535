#include "logic/run_lock_logic.h"

#include <memory>

#include "base/run_log.h"
#include "base/system_calls.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "logic/console_logic.h"

const char* const kRunLockFileName = "rvsetup.lock";
const char* const kRunLockHeldCaption = "Another Update is Running";
const char* const kRunLockHeldText =
    "ERROR:  Another copy of the Ravelor Setup is updating or changing the game list in this "
    "directory.  Please try again when it has finished.";

bool TakeRunLock(RunLock& lock) {
  if (lock.Acquire(kRunLockFileName, GetTiming().runLockWait)) return true;
  LogLine("the run lock is held by another copy: nothing done");
  return false;
}

void ReloadGameListForChange() {
  if (!IsDirectory(kUserGameListFileName)) ReloadSavedGameList();
}

GameListChangeOutcome SaveGameListChange(const GameListChange& change, std::string& errorText) {
  RunLock lock;
  if (!TakeRunLock(lock)) {
    ReloadSavedGameList();
    return GameListChangeOutcome::LockHeld;
  }
  ReloadGameListForChange();
  GlobalConfig& config = GetGlobalConfig();
  if (change.kind == GameListChange::Kind::Add) {
    if (!config.IsConfigured(change.abbreviation, change.path))
      config.AddConfiguredGame(std::make_unique<ConfiguredGame>(change.abbreviation, change.path));
  } else {
    for (const auto& game : config.configuredGames) {
      if (game->GetAbbreviation() == change.abbreviation && game->GetPath() == change.path) {
        config.RemoveConfiguredGame(game->GetIndex());
        break;
      }
    }
  }
  const std::string entry = change.abbreviation + " " + change.path;
  if (config.SaveUserGameList(kUserGameListFileName, errorText)) {
    LogLine((change.kind == GameListChange::Kind::Add ? "game added: " : "game removed: ") + entry);
    return GameListChangeOutcome::Saved;
  }
  LogLine("game list not saved: " + errorText);
  ReloadSavedGameList();
  return GameListChangeOutcome::NotSaved;
}
