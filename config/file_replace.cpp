/*
 * Replaces a file's content as a whole: the new bytes go to a temporary file in the same
 * directory, are flushed to disk, and only then renamed over the target. Until that rename the old
 * file stays untouched, so a failure at an earlier step leaves it as it was. The temporary file is
 * removed on failure, and the caller gets false with the system's message in reason.
 */
#include "config/file_replace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Removes the temporary file unless it has been renamed into place.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  void Release() { path_.clear(); }

 private:
  std::string path_;
};

bool SyncToDisk(std::FILE* file) {
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

// Creates a new file next to the target; "x" refuses a name already taken.
FilePtr CreateTempBeside(const std::string& fileName, std::string& tempName, int& error) {
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
    tempName = fileName + suffix;
    FilePtr file(std::fopen(tempName.c_str(), "wbx"));
    if (file) return file;
    error = errno;
    // Only a name collision is worth another random suffix; other errors end the loop at once.
    if (error != EEXIST) break;
  }
  return nullptr;
}
}  // namespace

bool ReplaceFileContent(const std::string& fileName, const std::string& content,
                        std::string& reason) {
  reason.clear();
  std::string tempName;
  int error = 0;
  FilePtr file = CreateTempBeside(fileName, tempName, error);
  if (!file) {
    reason = std::strerror(error);
    return false;
  }
  TempFileGuard guard(tempName);

  // The order matters: fflush hands the stdio buffer to the system, and only then can the sync
  // reach those bytes. Empty content passes too, as 0 == 0.
  const bool written = std::fwrite(content.data(), 1, content.size(), file.get()) == content.size() &&
                       std::fflush(file.get()) == 0 && SyncToDisk(file.get());
  // Saved before fclose, which may overwrite errno.
  error = errno;
  const bool closed = std::fclose(file.release()) == 0;
  if (!written || !closed) {
    reason = std::strerror(written ? errno : error);
    return false;
  }

  // The replacement keeps the permissions that the user gave the old file.
  std::error_code ec;
  const fs::file_status old = fs::status(fileName, ec);
  if (!ec && fs::is_regular_file(old)) fs::permissions(tempName, old.permissions(), ec);

  fs::rename(tempName, fileName, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  // The temporary name no longer exists, so the guard has nothing to remove.
  guard.Release();
  return true;
}
