#include "base/scratch_file.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/file_ptr.h"
#include "base/system_calls.h"

namespace fs = std::filesystem;

std::unique_ptr<ScratchFile> ScratchFile::Create(const std::string& directory, const std::string& prefix) {
  std::string pattern = (fs::path(directory) / (prefix + "XXXXXX")).string();
  std::FILE* file = CreateUniqueFile(pattern);
  if (!file) return nullptr;
  return std::unique_ptr<ScratchFile>(new ScratchFile(pattern, file));
}

std::unique_ptr<ScratchFile> ScratchFile::CreateBeside(const std::string& target) {
  const fs::path path(target);
  fs::path directory = path.parent_path();
  if (directory.empty()) directory = ".";
  return Create(directory.string(), "." + path.filename().string() + ".rvs");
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
  if (!Close()) return false;
  if (!TakePermissionsOf(path_, target)) return false;
  if (!ReplaceByRename(path_, target)) return false;
  moved_ = true;
  // The new name is not durable before its directory is; a file system that
  // cannot sync directories still has the file in place.
  SyncDirectory(fs::path(target).parent_path().string());
  return true;
}

std::string SystemTempDirectory() {
  std::error_code error;
  const fs::path directory = fs::temp_directory_path(error);
  return error ? std::string("/tmp") : directory.string();
}

std::unique_ptr<ScratchFile> CreateTemporaryFile() { return ScratchFile::Create(SystemTempDirectory(), "rvs"); }

bool ScratchFile::DiskFull() const { return failed_ && IsDiskFullError(error_); }
