#include "base/file_trust.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "base/system_calls.h"
#include "base/utf16_text.h"

#ifdef _WIN32

bool IsOutOfOtherUsersReach(const std::string& path, std::string& resolved) {
  std::error_code error;
  if (!std::filesystem::exists(PathFromUtf8(path), error)) return false;
  resolved = path;
  return true;
}

#else

namespace {

// Owned by this user or root, and writable by no one else.
bool OwnedAndClosed(const struct stat& info) {
  return (info.st_uid == geteuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool IsOutOfOtherUsersReach(const std::string& path, std::string& resolved) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return false;
  resolved = real;
  std::free(real);
  if (resolved.empty() || resolved[0] != '/') return false;

  struct stat info {};
  if (lstat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !OwnedAndClosed(info)) return false;
  // Every directory above it, up to the root (links are resolved already). A
  // sticky directory writable by others passes: its entries on the way are
  // checked in turn.
  std::string directory = resolved;
  for (;;) {
    const size_t slash = directory.find_last_of('/');
    directory.resize(slash == 0 ? 1 : slash);
    if (!IsSafeParentDirectory(directory)) return false;
    if (directory == "/") return true;
  }
}

#endif
