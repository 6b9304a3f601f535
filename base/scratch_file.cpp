#include "base/scratch_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/file_ptr.h"

namespace fs = std::filesystem;

namespace {

// The mode a newly made file gets: 0666 less the process's umask. The umask
// can only be read by setting it; the program has a single thread.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::unique_ptr<ScratchFile> ScratchFile::Create(const std::string& directory, const std::string& prefix) {
  std::string pattern = (fs::path(directory) / (prefix + "XXXXXX")).string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, "wb");
  if (!file) {
    close(descriptor);
    unlink(pattern.c_str());
    return nullptr;
  }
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
  if (!moved_) unlink(path_.c_str());
}

bool ScratchFile::Write(const char* data, size_t size) {
  if (!file_ || failed_) return false;
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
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
  if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool ScratchFile::MoveTo(const std::string& target) {
  if (!Close()) return false;
  struct stat existing;
  const mode_t mode = stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                          ? (existing.st_mode & 07777)
                          : NewFileMode();
  if (chmod(path_.c_str(), mode) != 0) return false;
  if (std::rename(path_.c_str(), target.c_str()) != 0) return false;
  moved_ = true;
  return true;
}

std::string SystemTempDirectory() {
  std::error_code error;
  const fs::path directory = fs::temp_directory_path(error);
  return error ? std::string("/tmp") : directory.string();
}

std::unique_ptr<ScratchFile> CreateTemporaryFile() { return ScratchFile::Create(SystemTempDirectory(), "rvs"); }
