#include "base/file_trust.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32

bool IsOutOfOtherUsersReach(const std::string& path, std::string& resolved) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return false;
  resolved = path;
  return true;
}

#else

namespace {

// Owned by this user or root, and writable by no one else. A sticky
// directory writable by others is accepted when `directory` is set: its
// entries on the way (checked in turn) are then still out of their reach.
bool OwnedAndClosed(const struct stat& info, bool directory) {
  const uid_t self = geteuid();
  if (info.st_uid != self && info.st_uid != 0) return false;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return true;
  return directory && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0;
}

}  // namespace

bool IsOutOfOtherUsersReach(const std::string& path, std::string& resolved) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  resolved = real;
  std::free(real);
  if (resolved.empty() || resolved[0] != '/') return false;

  struct stat info {};
  if (lstat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !OwnedAndClosed(info, false))
    return false;
  // Every directory above it, up to the root.
  std::string directory = resolved;
  for (;;) {
    const size_t slash = directory.find_last_of('/');
    directory.resize(slash == 0 ? 1 : slash);
    if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !OwnedAndClosed(info, true))
      return false;
    if (directory == "/") return true;
  }
}

#endif
