#include "base/scratch_sweep.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/system_calls.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kUniqueLength = 6;  // the "XXXXXX" of the name pattern
constexpr char kMarker[] = "rvs";

bool IsUniqueSuffix(const std::string& name, size_t from) {
  if (name.size() != from + kUniqueLength) return false;
  for (size_t i = from; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

template <typename Take>
int Sweep(const std::string& directory, Take take) {
  int removed = 0;
  std::error_code error;
  fs::directory_iterator it(directory.empty() ? "." : directory, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code statusError;
    // Regular files only: never a directory, and never through a link.
    if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError)) continue;
    if (take(entry) && RemoveFile(entry.path().string())) ++removed;
  }
  return removed;
}

}  // namespace

bool IsBesideScratchName(const std::string& name) {
  const size_t tail = sizeof kMarker - 1 + kUniqueLength + 1;  // ".rvs" + XXXXXX
  if (name.size() < 2 + tail || name[0] != '.') return false;
  const size_t dot = name.size() - tail;
  return name.compare(dot, 4, ".rvs") == 0 && IsUniqueSuffix(name, dot + 4);
}

bool IsTemporaryScratchName(const std::string& name) {
  return name.compare(0, sizeof kMarker - 1, kMarker) == 0 && IsUniqueSuffix(name, sizeof kMarker - 1);
}

int SweepBesideScratchFiles(const std::string& directory) {
  return Sweep(directory, [](const fs::directory_entry& entry) {
    return IsBesideScratchName(entry.path().filename().string());
  });
}

int SweepTemporaryFiles(const std::string& directory, std::chrono::seconds minAge) {
  const auto now = fs::file_time_type::clock::now();
  return Sweep(directory, [&](const fs::directory_entry& entry) {
    if (!IsTemporaryScratchName(entry.path().filename().string())) return false;
    if (!IsOwnedByThisUser(entry.path().string())) return false;
    std::error_code error;
    const auto changed = entry.last_write_time(error);
    return !error && now - changed >= minAge;
  });
}

std::chrono::seconds StaleTemporaryAge() {
  if (const char* text = std::getenv("RVSETUP_TEMP_SWEEP_AGE")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    if (*text && *end == '\0' && seconds >= 0) return std::chrono::seconds(seconds);
  }
  return std::chrono::hours(48);
}
