// An exclusive lock between processes on a lock file, which the system drops
// when its holder ends however it ends: a holder that died never blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/timing.h"

class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { Release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Takes the lock on the file at path (created when missing, private to
  // this user), trying again for up to `patience` while another process holds
  // it. False when it stayed held, or the file cannot be opened or is refused
  // (Refused()). A lock file that others may open (made before lock files
  // were private) is replaced by a private one while its lock is held.
  // `keepWaiting`, when given, is asked after each pause of that wait; false
  // ends the wait at once (a window that is closing).
  bool Acquire(const std::string& path, Timing::ms patience, const std::function<bool()>& keepWaiting = {});
  bool Held() const { return handle_ != -1; }
  // After a failed Acquire: the file there was a link or no regular file of
  // this user's, which another user could keep locked.
  bool Refused() const { return refused_; }
  void Release();

 private:
  intptr_t handle_ = -1;
  bool refused_ = false;
};
