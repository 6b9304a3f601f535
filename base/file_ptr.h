// An owner for C stdio files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

inline FilePtr OpenFile(const std::string& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

// Closes the file and tells whether everything written reached the system.
inline bool CloseFile(FilePtr& file) { return file && std::fclose(file.release()) == 0; }
