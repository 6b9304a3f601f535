// A file that exists for one operation: created empty under a unique name,
// removed again when its owner goes away unless it was moved into place.
// Writing beside a target and renaming it into place means a failed
// operation never leaves the target half written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

class ScratchFile;
std::unique_ptr<ScratchFile> CreateTemporaryFile();

class ScratchFile {
 public:
  // Creates directory/prefixXXXXXX, open for writing; null when that fails.
  static std::unique_ptr<ScratchFile> Create(const std::string& directory, const std::string& prefix);
  // A scratch file beside `target` (same directory, so it can be renamed in).
  static std::unique_ptr<ScratchFile> CreateBeside(const std::string& target);

  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }
  bool Write(const char* data, size_t size);
  // Appends the whole content of another file.
  bool AppendFile(const std::string& source);
  // Flushes and closes; false when any write failed.
  bool Close();
  // Closes and renames the file onto `target`, replacing it, and syncs the
  // target's directory. An existing target keeps its permission bits; a new
  // one gets the usual ones.
  bool MoveTo(const std::string& target);
  // As MoveTo, but the target's directory is left for the caller to sync:
  // files renamed in together then change as close together as renames allow.
  bool MoveUnsyncedTo(const std::string& target);
  // Closes the file with the permission bits it is to have at `target`:
  // moving it there afterwards is the rename (and sync) alone.
  bool PrepareMove(const std::string& target);
  // Closes the file, readable and writable by its owner alone (0600, as it
  // was made), and renames it to `target` where nothing is there yet; false
  // when the mode cannot be set or something is at `target`.
  bool MovePrivateTo(const std::string& target);
  // After a failed write or close: whether the disk (or quota) was full.
  bool DiskFull() const;

 private:
  // Writers hand over small blocks (a download's are 4 KiB): a larger buffer
  // than the default saves system calls.
  static constexpr size_t kBufferBytes = 64 * 1024;
  ScratchFile(std::string path, std::FILE* file, std::shared_ptr<const void> directory = nullptr)
      : path_(std::move(path)),
        directory_(std::move(directory)),
        file_(file),
        buffer_(new char[kBufferBytes]) {
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferBytes);
  }
  void Fail();  // records the first failure and its error number
  friend std::unique_ptr<ScratchFile> CreateTemporaryFile();

  std::string path_;
  // What keeps the directory the file lives in, when that directory exists
  // only for the files in it (see CreateTemporaryFile).
  std::shared_ptr<const void> directory_;
  std::FILE* file_;
  std::unique_ptr<char[]> buffer_;  // file_'s buffer; file_ is closed first
  bool failed_ = false;
  int error_ = 0;
  bool moved_ = false;
  std::string preparedFor_;  // the target PrepareMove readied the file for
};

// The system's temporary directory.
std::string SystemTempDirectory();
// A temporary file of the engine: "rvs" + a unique suffix, created
// exclusively in a directory "rvs" + a unique suffix that this process made
// for itself in the system's temporary directory, which only this user can
// enter: no other user can plant, swap or read a file there between a check
// and a use. The system's temporary directory must not let another user move
// that directory away (see IsSafeParentDirectory). The directory lives as
// long as a temporary file of it does; null when either cannot be made.
std::unique_ptr<ScratchFile> CreateTemporaryFile();
