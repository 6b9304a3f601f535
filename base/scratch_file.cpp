#include "base/scratch_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "base/file_ptr.h"
#include "base/system_calls.h"
#include "base/utf16_text.h"

namespace fs = std::filesystem;

std::unique_ptr<ScratchFile> ScratchFile::Create(const std::string& directory, const std::string& prefix) {
  std::string pattern = Utf8FromPath(PathFromUtf8(directory) / PathFromUtf8(prefix + "XXXXXX"));
  std::FILE* file = CreateUniqueFile(pattern);
  if (!file) return nullptr;
  return std::unique_ptr<ScratchFile>(new ScratchFile(pattern, file));
}

std::unique_ptr<ScratchFile> ScratchFile::CreateBeside(const std::string& target) {
  const fs::path path = PathFromUtf8(target);
  fs::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  return Create(Utf8FromPath(directory), "." + Utf8FromPath(path.filename()) + ".rvs");
}

ScratchFile::~ScratchFile() {
  if (file_) std::fclose(file_);
  if (!moved_) RemoveFile(path_);
}

void ScratchFile::Fail() {
  if (!failed_) error_ = errno;
  failed_ = true;
}

bool ScratchFile::Write(const char* data, size_t size) {
  if (!file_ || failed_) return false;
  errno = 0;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) Fail();
  return !failed_;
}

bool ScratchFile::AppendFile(const std::string& source) {
  FilePtr in = OpenFile(source, "rb");
  if (!in) return false;
  std::vector<char> block(64 * 1024);
  size_t count = 0;
  while ((count = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    if (!Write(block.data(), count)) return false;
  }
  return !std::ferror(in.get());
}

bool ScratchFile::Close() {
  if (!file_) return !failed_;
  // On disk before it can be renamed over a target.
  errno = 0;
  if (!FlushToDisk(file_)) Fail();
  if (std::fclose(file_) != 0) Fail();
  file_ = nullptr;
  return !failed_;
}

bool ScratchFile::MoveTo(const std::string& target) {
  if (!MoveUnsyncedTo(target)) return false;
  // The new name is not durable before its directory is; a file system that
  // cannot sync directories still has the file in place.
  SyncDirectory(Utf8FromPath(PathFromUtf8(target).parent_path()));
  return true;
}

bool ScratchFile::PrepareMove(const std::string& target) {
  if (file_ ? !TakePermissionsOf(file_, target) : !TakePermissionsOf(path_, target)) return false;
  if (!Close()) return false;
  preparedFor_ = target;
  return true;
}

bool ScratchFile::MoveUnsyncedTo(const std::string& target) {
  if (preparedFor_ != target && !PrepareMove(target)) return false;
  if (!ReplaceByRename(path_, target)) return false;
  moved_ = true;
  return true;
}

bool ScratchFile::MovePrivateTo(const std::string& target) {
  if (!file_ || !MakeFilePrivate(file_)) return false;
  if (!Close()) return false;
  if (!RenameWithoutReplacing(path_, target)) return false;
  moved_ = true;
  SyncDirectory(Utf8FromPath(PathFromUtf8(target).parent_path()));
  return true;
}

std::string SystemTempDirectory() {
  std::error_code error;
  const fs::path directory = fs::temp_directory_path(error);
  return error ? std::string("/tmp") : Utf8FromPath(directory);
}

namespace {

// A directory that exists while something holds it: what is left in it (a
// file given up by a failed step) goes with it.
class PrivateDirectory {
 public:
  explicit PrivateDirectory(std::string path) : path_(std::move(path)) {}
  ~PrivateDirectory() {
    std::error_code error;
    for (fs::directory_iterator it(PathFromUtf8(path_), error); !error && it != fs::directory_iterator();
         it.increment(error))
      RemoveFile(Utf8FromPath(it->path()));
    RemoveEmptyDirectory(path_);
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The process's temporary directory, made when the first temporary file
// needs it and removed when the last one is gone.
std::shared_ptr<PrivateDirectory> TemporaryDirectory() {
  static std::mutex guard;
  static std::weak_ptr<PrivateDirectory> current;
  const std::lock_guard<std::mutex> lock(guard);
  std::shared_ptr<PrivateDirectory> directory = current.lock();
  if (directory) return directory;
  // In a shared directory that is not sticky (or is another user's), others
  // could move this directory away and put one of their own in its place.
  const std::string parent = SystemTempDirectory();
  if (!IsSafeParentDirectory(parent)) return nullptr;
  std::string pattern = Utf8FromPath(PathFromUtf8(parent) / "rvsXXXXXX");
  if (!CreateUniqueDirectory(pattern)) return nullptr;
  directory = std::make_shared<PrivateDirectory>(pattern);
  current = directory;
  return directory;
}

}  // namespace

std::unique_ptr<ScratchFile> CreateTemporaryFile() {
  std::shared_ptr<PrivateDirectory> directory = TemporaryDirectory();
  if (!directory) return nullptr;
  std::string pattern = Utf8FromPath(PathFromUtf8(directory->path()) / "rvsXXXXXX");
  std::FILE* file = CreateUniqueFile(pattern);
  if (!file) return nullptr;
  return std::unique_ptr<ScratchFile>(new ScratchFile(pattern, file, std::move(directory)));
}

bool ScratchFile::DiskFull() const { return failed_ && IsDiskFullError(error_); }
