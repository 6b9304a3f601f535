// The run lock of the program's directory: the update run, adding and
// removing games and the first-run fetch write only while they hold it, so
// two copies of the program never interleave their writes.
#pragma once

#include <functional>
#include <string>

#include "base/run_lock.h"

class GlobalConfig;

extern const char* const kRunLockFileName;
extern const char* const kRunLockHeldCaption;
extern const char* const kRunLockHeldText;
extern const char* const kRunLockRefusedCaption;
extern const char* const kRunLockRefusedText;

// What a failed TakeRunLock says: that another copy holds the lock, or that
// the lock file there is refused (a link, or no file of this user's).
struct RunLockFailure {
  const char* caption;
  const char* text;
};
RunLockFailure RunLockFailureOf(const RunLock& lock);

// Takes the run lock, waiting a bounded time (a copy handed over by a
// self-update waits there for the old one to end). `keepWaiting`, when
// given, can end that wait early (RunLock::Acquire).
bool TakeRunLock(GlobalConfig& config, RunLock& lock, const std::function<bool()>& keepWaiting = {});

// Re-reads "rvuser.htm" before a change, unless a directory holds its name:
// the list then stays as loaded, and the save says why it fails.
void ReloadGameListForChange(GlobalConfig& config);

// One change to the saved game list: an entry to add, or the entry to remove.
struct GameListChange {
  enum class Kind { Add, Remove } kind;
  std::string abbreviation;
  std::string path;
};
enum class GameListChangeOutcome { Saved, LockHeld, LockRefused, NotSaved };
// Applies the change to what "rvuser.htm" holds now, under the run lock, and
// saves it; the list in memory is then what the file holds. NotSaved comes
// with the reason in errorText.
// `keepWaiting` as for TakeRunLock; a wait given up ends as LockHeld.
GameListChangeOutcome SaveGameListChange(GlobalConfig& config, const GameListChange& change,
                                         std::string& errorText,
                                         const std::function<bool()>& keepWaiting = {});
