/*
 * Gives tests scratch directories and whole-file helpers on both platforms. Paths are kept as
 * strings and converted by PathFromUtf8 where the helpers open, query or remove something.
 */
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/utf16_text.h"

namespace fs = std::filesystem;

#ifdef _WIN32
TempDir::TempDir() {
  // No mkdtemp: a random name, made only when it was not there.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("rvtest-" + std::to_string(random() % 1000000000u));
    // False means the name was already there, so an existing directory is never adopted and later
    // deleted; other errors throw.
    if (fs::create_directory(candidate)) {
      path_ = Utf8FromPath(candidate);
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}
#else
TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and the final name is known
  // only afterwards.
  std::string pattern = (fs::temp_directory_path() / "rvtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  // With an error code remove_all reports failure without throwing a filesystem error out of the
  // destructor.
  std::error_code ec;
  fs::remove_all(PathFromUtf8(path_), ec);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives "", just like an empty one; FileExists tells a missing file
// apart.
std::string ReadFile(const std::string& path) {
  std::ifstream in(PathFromUtf8(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(PathFromUtf8(path), ec);
}

#ifdef _WIN32
UnreadableFile::UnreadableFile() {
  path_ = dir_.file("unreadable");
  WriteFile(path_, "every read of this fails");
  // Held open without sharing: the file is there, but nobody else can read it.
  const HANDLE handle = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path_);
  lockedHandle_ = handle;
}

// The body runs before dir_ is destroyed, so the handle is closed by the time the directory is
// removed.
UnreadableFile::~UnreadableFile() { CloseHandle(static_cast<HANDLE>(lockedHandle_)); }
#else
// Reading starts at address 0, which is normally unmapped, so opening works but the read fails.
UnreadableFile::UnreadableFile() : path_("/proc/self/mem") {}
UnreadableFile::~UnreadableFile() = default;
#endif
