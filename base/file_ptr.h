// An owner for C stdio files.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#ifdef _WIN32
#include "base/utf16_text.h"
#endif

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// `path` is UTF-8; on Windows it goes to the wide open, as the narrow one
// reads the ANSI code page.
inline FilePtr OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return FilePtr(_wfopen(WideFromUtf8(path).c_str(), wideMode.c_str()));
#else
  return FilePtr(std::fopen(path.c_str(), mode));
#endif
}

// Closes the file and tells whether everything written reached the system.
inline bool CloseFile(FilePtr& file) { return file && std::fclose(file.release()) == 0; }
