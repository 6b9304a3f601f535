// Makes a directory the working directory for the life of the object and
// then goes back to the one before, so that a test's relative file names
// ("rvuser.htm", "rvgame.htm") land in its own directory. Declare it after
// the directory's owner: the way back comes before the directory is removed.
#pragma once

#include <filesystem>
#include <string>

class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path previous_;
};
