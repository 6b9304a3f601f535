/*
 * Serializes writers in the program's directory through a lock file, and applies single changes to
 * the saved game list under that lock. TakeRunLock obtains the lock and then has unfinished
 * installs dealt with before its caller writes anything. SaveGameListChange builds on it: it reads
 * the list again, applies the change and saves, and goes back to the saved list when the lock or
 * the save fails.
 */
#include "logic/run_lock_logic.h"

#include <memory>

#include "base/run_log.h"
#include "base/system_calls.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "engine/game_journal.h"
#include "logic/console_logic.h"

const char* const kRunLockFileName = "rvsetup.lock";
const char* const kRunLockHeldCaption = "Another Update is Running";
const char* const kRunLockHeldText =
    "ERROR:  Another copy of the Ravelor Setup is updating or changing the game list in this "
    "directory.  Please try again when it has finished.";

const char* const kRunLockRefusedCaption = "Run Lock Refused";
const char* const kRunLockRefusedText =
    "ERROR:  The lock file \"rvsetup.lock\" in the Ravelor Setup's directory is a link or belongs to "
    "another user, who could then stop every update.  Please remove it and try again.";

// Meant for the lock of a TakeRunLock that returned false: whatever is not a refusal is worded as
// held, a wait given up included.
RunLockFailure RunLockFailureOf(const RunLock& lock) {
  if (lock.Refused()) return {kRunLockRefusedCaption, kRunLockRefusedText};
  return {kRunLockHeldCaption, kRunLockHeldText};
}

bool TakeRunLock(GlobalConfig& config, RunLock& lock, const std::function<bool()>& keepWaiting) {
  if (lock.Acquire(kRunLockFileName, GetTiming().runLockWait, keepWaiting)) {
    // An install that an earlier process left unfinished (killed, power
    // lost) is finished or undone before anything else is written.
    RecoverGameInstalls(config);
    return true;
  }
  // `keepWaiting` is asked once more here, only to choose the log line, so it must tolerate a call
  // after the wait has ended.
  if (lock.Refused()) {
    LogLine("the run lock file is a link or another user's: nothing done");
  } else if (keepWaiting && !keepWaiting()) {
    LogLine("the wait for the run lock was given up: nothing done");
  } else {
    LogLine("the run lock is held by another copy: nothing done");
  }
  return false;
}

void ReloadGameListForChange(GlobalConfig& config) {
  if (!IsDirectory(kUserGameListFileName)) ReloadSavedGameList(config);
}

GameListChangeOutcome SaveGameListChange(GlobalConfig& config, const GameListChange& change,
                                         std::string& errorText, const std::function<bool()>& keepWaiting) {
  // Declared at function scope so that reading, changing and saving the list all happen under the
  // one lock.
  RunLock lock;
  if (!TakeRunLock(config, lock, keepWaiting)) {
    ReloadSavedGameList(config);
    return lock.Refused() ? GameListChangeOutcome::LockRefused : GameListChangeOutcome::LockHeld;
  }
  // Another copy may have saved the list since this one loaded it; saving the older list would
  // lose that change.
  ReloadGameListForChange(config);
  if (change.kind == GameListChange::Kind::Add) {
    // An entry that is already listed is not added twice, yet the list is still saved and the
    // outcome is Saved.
    if (!config.IsConfigured(change.abbreviation, change.path))
      config.AddConfiguredGame(std::make_unique<ConfiguredGame>(change.abbreviation, change.path));
  } else {
    for (const auto& game : config.configuredGames) {
      // Matched by abbreviation and path, since the reload may have given the entry another index.
      if (game->GetAbbreviation() == change.abbreviation && game->GetPath() == change.path) {
        config.RemoveConfiguredGame(game->GetIndex());
        // Going on would walk a list that has just been altered.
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
  // The change was already made in memory; reading the saved list again takes it back.
  ReloadSavedGameList(config);
  return GameListChangeOutcome::NotSaved;
}
