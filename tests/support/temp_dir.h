// A temporary directory that is removed with everything in it when the owner
// goes out of scope.
#pragma once

#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, without a trailing separator.
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Small file helpers for tests.
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A file that exists but whose every read fails, for as long as the object
// lives: /proc/self/mem on Linux; on Windows a file of its own that a handle
// holds open without sharing.
class UnreadableFile {
 public:
  UnreadableFile();
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
#ifdef _WIN32
  TempDir dir_;
  void* lockedHandle_ = nullptr;
#endif
};
