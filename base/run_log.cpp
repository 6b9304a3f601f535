#include "base/run_log.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "base/file_ptr.h"
#include "base/run_lock.h"
#include "base/system_calls.h"
#include "base/text_util.h"
#include "base/utf16_text.h"

namespace {

struct LogState {
  std::string path;
  uint64_t maxBytes = 0;
};

LogState& State() {
  static LogState state;
  return state;
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (i + 1 < text.size()) line += " | ";
    } else {
      line += c;
    }
  }
  // Texts from servers and files reach the log too: no escape sequences.
  return ReplaceControlCharacters(line, LineBreaks::kReplace);
}

// The size of the file at path, or -1 when there is none.
int64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(PathFromUtf8(path), error);
  return error ? -1 : static_cast<int64_t>(size);
}

// Makes the log the older file when a line of `lineBytes` would take it past
// the bound. Other copies of the program may log to the same file and find it
// over the bound at the same moment: only the holder of the lock beside the
// log renames, and only when the file there is still over the bound, so a
// log just begun by another copy never replaces the older one. A copy that
// finds the lock held leaves the rotation to its holder and appends at once.
void RotateIfFull(const LogState& state, size_t lineBytes) {
  const int64_t size = SizeOf(state.path);
  if (size < 0 || static_cast<uint64_t>(size) + lineBytes <= state.maxBytes) return;
  RunLock lock;
  if (!lock.Acquire(state.path + ".lock", Timing::ms(0))) return;
  const int64_t lockedSize = SizeOf(state.path);
  if (lockedSize >= 0 && static_cast<uint64_t>(lockedSize) + lineBytes > state.maxBytes)
    ReplaceByRename(state.path, state.path + ".old");
}

}  // namespace

void OpenRunLog(const std::string& path, uint64_t maxBytes) { State() = {path, maxBytes}; }

uint64_t RunLogBytesSetting() {
  constexpr uint64_t kDefault = 1024 * 1024;
  const char* value = std::getenv("RVSETUP_LOG_BYTES");
  if (!value || !*value) return kDefault;
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(value, &end, 10);
  return *end == '\0' && bytes >= 4096 ? bytes : kDefault;
}

void LogLine(const std::string& text) {
  const LogState& state = State();
  if (state.path.empty()) return;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%SZ", &utc);
  const std::string line =
      std::string(stamp) + " [" + std::to_string(static_cast<long>(getpid())) + "] " + OneLine(text) + "\n";

  RotateIfFull(state, line.size());
  // Opened for each line in append mode: lines of concurrent runs never
  // overwrite each other, and no open log is handed to a started program.
  FilePtr file = OpenFile(state.path, "ab");
  if (!file) return;
  std::fwrite(line.data(), 1, line.size(), file.get());
}
