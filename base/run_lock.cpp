#include "base/run_lock.h"

#include "base/system_calls.h"

namespace {

// How often a held lock is tried again while waiting.
constexpr int kAttempts = 50;
// How often a replaced lock file is opened again before giving up.
constexpr int kRounds = 4;

// Takes the lock on the open file, trying again for up to `patience`.
bool WaitForLock(intptr_t handle, Timing::ms patience, const std::function<bool()>& keepWaiting) {
  const Timing::ms step = patience / kAttempts;
  for (int attempt = 0;; ++attempt) {
    if (TryLockFile(handle)) return true;
    if (attempt == kAttempts || patience <= Timing::ms(0)) return false;
    Wait(step);
    if (keepWaiting && !keepWaiting()) return false;
  }
}

}  // namespace

bool RunLock::Acquire(const std::string& path, Timing::ms patience,
                      const std::function<bool()>& keepWaiting) {
  Release();
  refused_ = false;
  // A holder may replace the file before letting go, so whoever got the lock
  // of the file it had opened tries again on the file now there.
  for (int round = 0; round < kRounds; ++round) {
    const intptr_t handle = OpenLockFile(path);
    if (handle == kLockFileRefused) refused_ = true;
    if (handle < 0) return false;
    if (!WaitForLock(handle, patience, keepWaiting)) {
      CloseLockFile(handle);
      return false;
    }
    if (!IsLockFileAt(handle, path)) {
      CloseLockFile(handle);
      continue;
    }
    if (IsLockFileOpenToOthers(handle)) {
      // Another user may have it open already and could lock it later:
      // replaced, while its lock is held, by a new private file.
      RemoveFile(path);
      CloseLockFile(handle);
      continue;
    }
    handle_ = handle;
    return true;
  }
  return false;
}

void RunLock::Release() {
  if (handle_ == -1) return;
  CloseLockFile(handle_);
  handle_ = -1;
}
