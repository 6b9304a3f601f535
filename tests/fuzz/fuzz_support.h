// Shared by the fuzz targets: a private working directory and small file
// helpers. A target reports a broken property by aborting, which libFuzzer
// records with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzz {

// A directory of this process, made once and reused by every input; in
// memory where the system offers it, as the savers sync what they write.
inline const std::string& WorkDir() {
  // Removed when the fuzzer ends normally (a crash leaves it for a look).
  struct Owned {
    std::string path;
    Owned() : path(access("/dev/shm", W_OK) == 0 ? "/dev/shm/rvfuzz-XXXXXX" : "/tmp/rvfuzz-XXXXXX") {
      if (!mkdtemp(path.data())) std::abort();
    }
    ~Owned() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Owned dir;
  return dir.path;
}

inline std::string File(const std::string& name) { return WorkDir() + "/" + name; }

inline void Write(const std::string& path, const void* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

inline std::string Read(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return text;
}

inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace fuzz
