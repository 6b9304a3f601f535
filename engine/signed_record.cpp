#include "engine/signed_record.h"

#include <charconv>
#include <vector>

#include "base/bounded_read.h"
#include "base/file_replace.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "config/global_config.h"

namespace {

bool ParseLine(const std::string& line, std::string& path, int64_t& timestamp) {
  const size_t blank = line.find(' ');
  if (blank == 0 || blank == std::string::npos || blank + 1 >= line.size()) return false;
  const char* end = line.data() + blank;
  const auto parsed = std::from_chars(line.data(), end, timestamp);
  if (parsed.ec != std::errc() || parsed.ptr != end || timestamp < 0) return false;
  path = line.substr(blank + 1);
  return true;
}

std::map<std::string, int64_t> Load(const std::string& fileName) {
  std::string text;
  if (fileName.empty() || ReadFileWithin(fileName, kMaxSignedRecordBytes, text) != BoundedRead::Ok) return {};
  const std::vector<std::string> lines = SplitTextLines(text);
  if (lines.empty() || lines[0] != kSignedRecordHeader) return {};
  std::map<std::string, int64_t> newest;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string path;
    int64_t timestamp = 0;
    if (!ParseLine(lines[i], path, timestamp)) return {};  // damaged: none at all
    newest[path] = timestamp;
  }
  return newest;
}

}  // namespace

std::string SignedRecord::DefaultFile() {
  const GlobalConfig& config = GetGlobalConfig();
  if (config.userDataDir.empty()) return std::string();
  return config.userDataDir + config.PathSeparator() + "rvsigned.dat";
}

SignedRecord::SignedRecord(std::string fileName) : fileName_(std::move(fileName)), newest_(Load(fileName_)) {}

std::optional<int64_t> SignedRecord::Newest(const std::string& path) const {
  const auto found = newest_.find(path);
  if (found == newest_.end()) return std::nullopt;
  return found->second;
}

bool SignedRecord::Note(const std::string& path, int64_t timestamp, std::string& reason) {
  reason.clear();
  const auto found = newest_.find(path);
  if (found != newest_.end() && found->second >= timestamp) return true;
  newest_[path] = timestamp;
  if (fileName_.empty()) {
    reason = "there is no user data directory";
    return false;
  }
  std::string text = std::string(kSignedRecordHeader) + "\n";
  for (const auto& [name, newest] : newest_) {
    // A path with a line end could not be read back; the servers' paths have none.
    if (name.find_first_of("\r\n") != std::string::npos) continue;
    text += std::to_string(newest) + " " + name + "\n";
  }
  if (text.size() > kMaxSignedRecordBytes) {
    reason = "the record would grow past its bound";
    return false;
  }
  const size_t slash = fileName_.find_last_of("/\\");
  if (slash != std::string::npos) EnsureDirectory(fileName_.substr(0, slash));
  return ReplaceFileContent(fileName_, text, reason);
}
