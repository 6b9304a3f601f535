#include "base/run_lock.h"

#include "base/system_calls.h"

namespace {

// How often a held lock is tried again while waiting.
constexpr int kAttempts = 50;

}  // namespace

bool RunLock::Acquire(const std::string& path, Timing::ms patience) {
  Release();
  const intptr_t handle = OpenLockFile(path);
  if (handle == -1) return false;
  const Timing::ms step = patience / kAttempts;
  for (int attempt = 0;; ++attempt) {
    if (TryLockFile(handle)) {
      handle_ = handle;
      return true;
    }
    if (attempt == kAttempts) break;
    Wait(step);
  }
  CloseLockFile(handle);
  return false;
}

void RunLock::Release() {
  if (handle_ == -1) return;
  CloseLockFile(handle_);
  handle_ = -1;
}
