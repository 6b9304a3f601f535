/*
 * Deletes leftovers in one directory by walking it once per file kind and handing each entry to a
 * callback that judges and removes it. Names decide what counts as a leftover; age, and for
 * temporary entries the owner, must also fit before anything is deleted. An entry that cannot be
 * removed is skipped and not counted.
 */
#include "base/scratch_sweep.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/system_calls.h"
#include "base/utf16_text.h"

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

// A zero or negative age accepts the entry without reading its time; a time that cannot be read
// counts as too young, so the entry stays.
bool OldEnough(const fs::directory_entry& entry, std::chrono::seconds minAge) {
  if (minAge.count() <= 0) return true;
  std::error_code error;
  const auto changed = entry.last_write_time(error);
  return !error && fs::file_time_type::clock::now() - changed >= minAge;
}

// Calls take(entry) for each entry of the directory that is no link and of
// the kind asked for; returns how many it removed.
template <typename Take>
int Sweep(const std::string& directory, fs::file_type kind, Take take) {
  int removed = 0;
  std::error_code error;
  fs::directory_iterator it(PathFromUtf8(directory.empty() ? "." : directory), error);
  // An error while opening or advancing ends the walk, and the count reached so far is returned.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    std::error_code statusError;
    // Never through a link: its target may be anybody's.
    if (entry.symlink_status(statusError).type() != kind) continue;
    if (take(entry)) ++removed;
  }
  return removed;
}

// Removes a temporary directory of a killed run: the regular files in it,
// then the directory.
bool RemoveScratchDirectory(const std::string& directory) {
  // Links and sub-directories are left alone; if one is there, removing the directory fails and it
  // is not counted.
  Sweep(directory, fs::file_type::regular,
        [](const fs::directory_entry& entry) { return RemoveFile(Utf8FromPath(entry.path())); });
  return RemoveEmptyDirectory(directory);
}

}  // namespace

bool IsBesideScratchName(const std::string& name) {
  const size_t tail = sizeof kMarker - 1 + kUniqueLength + 1;  // ".rvs" + XXXXXX
  // The shortest match has 12 characters, such as ".a.rvsAb12Cd": tail is 3 + 6 + 1 = 10, plus the
  // leading dot and one character of the target's name.
  if (name.size() < 2 + tail || name[0] != '.') return false;
  const size_t dot = name.size() - tail;
  return name.compare(dot, 4, ".rvs") == 0 && IsUniqueSuffix(name, dot + 4);
}

bool IsTemporaryScratchName(const std::string& name) {
  return name.compare(0, sizeof kMarker - 1, kMarker) == 0 && IsUniqueSuffix(name, sizeof kMarker - 1);
}

int SweepBesideScratchFiles(const std::string& directory, std::chrono::seconds minAge) {
  return Sweep(directory, fs::file_type::regular, [&](const fs::directory_entry& entry) {
    return IsBesideScratchName(Utf8FromPath(entry.path().filename())) && OldEnough(entry, minAge) &&
           RemoveFile(Utf8FromPath(entry.path()));
  });
}

int SweepTemporaryFiles(const std::string& directory, std::chrono::seconds minAge) {
  // Shared by both walks; the owner check matters because other users may keep entries of the same
  // form in this directory.
  auto stale = [&](const fs::directory_entry& entry) {
    return IsTemporaryScratchName(Utf8FromPath(entry.path().filename())) &&
           IsOwnedByThisUser(Utf8FromPath(entry.path())) && OldEnough(entry, minAge);
  };
  return Sweep(directory, fs::file_type::regular,
               [&](const fs::directory_entry& entry) {
                 return stale(entry) && RemoveFile(Utf8FromPath(entry.path()));
               }) +
         Sweep(directory, fs::file_type::directory, [&](const fs::directory_entry& entry) {
           return stale(entry) && RemoveScratchDirectory(Utf8FromPath(entry.path()));
         });
}

std::chrono::seconds StaleTemporaryAge() {
  if (const char* text = std::getenv("RVSETUP_TEMP_SWEEP_AGE")) {
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    // "0" is accepted and turns the age check off; an empty value, "-5" or "10s" falls back to the
    // default.
    if (*text && *end == '\0' && seconds >= 0) return std::chrono::seconds(seconds);
  }
  return std::chrono::hours(48);
}
