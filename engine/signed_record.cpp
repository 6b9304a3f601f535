/*
 * Keeps a floor of time stamps per signing key and path that outlives the run. Construction loads
 * the file into a map, Newest answers from that map alone, and Note reads the file again under a
 * lock, merges it in, refuses a stamp below the floor and writes the whole map back. Load and Note
 * must agree on line format and size bound, since a single line that does not parse makes Load
 * return nothing.
 */
#include "engine/signed_record.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/bounded_read.h"
#include "base/file_replace.h"
#include "base/run_lock.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "config/global_config.h"

namespace {

// "<seconds> <rest>": the time stamp and what follows the first blank.
bool SplitTimestamp(const std::string& line, int64_t& timestamp, std::string& rest) {
  const size_t blank = line.find(' ');
  if (blank == 0 || blank == std::string::npos || blank + 1 >= line.size()) return false;
  const char* end = line.data() + blank;
  // The number must fill everything up to the blank: "17x /a" stops at the x and a value beyond
  // int64_t sets an error, so both are refused.
  const auto parsed = std::from_chars(line.data(), end, timestamp);
  if (parsed.ec != std::errc() || parsed.ptr != end || timestamp < 0) return false;
  rest = line.substr(blank + 1);
  return true;
}

// Only the first blank after the time stamp separates, so the keyed line "1700 K1 /a b" gives key
// "K1" and path "/a b".
bool ParseLine(const std::string& line, bool keyed, std::string& keyId, std::string& path,
               int64_t& timestamp) {
  std::string rest;
  if (!SplitTimestamp(line, timestamp, rest)) return false;
  if (!keyed) {
    keyId = kAnySigningKey;
    path = rest;
    return true;
  }
  const size_t blank = rest.find(' ');
  if (blank == 0 || blank == std::string::npos || blank + 1 >= rest.size()) return false;
  keyId = rest.substr(0, blank);
  path = rest.substr(blank + 1);
  return true;
}

std::map<std::pair<std::string, std::string>, int64_t> Load(const std::string& fileName) {
  std::string text;
  if (fileName.empty() || ReadFileWithin(fileName, kMaxSignedRecordBytes, text) != BoundedRead::Ok) return {};
  const std::vector<std::string> lines = SplitTextLines(text);
  if (lines.empty()) return {};
  const bool keyed = lines[0] == kSignedRecordHeader;
  if (!keyed && lines[0] != kFirstSignedRecordHeader) return {};
  std::map<std::pair<std::string, std::string>, int64_t> newest;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string keyId, path;
    int64_t timestamp = 0;
    if (!ParseLine(lines[i], keyed, keyId, path, timestamp)) return {};  // damaged: none at all
    // A new entry starts at 0, and no parsed stamp is below that, so duplicates of 5 and 9 leave 9
    // in either order.
    int64_t& kept = newest[{keyId, path}];
    kept = std::max(kept, timestamp);
  }
  return newest;
}

}  // namespace

std::string SignedRecord::DefaultFile(const GlobalConfig& config) {
  if (config.userDataDir.empty()) return std::string();
  return config.userDataDir + config.PathSeparator() + "rvsigned.dat";
}

SignedRecord::SignedRecord(std::string fileName) : fileName_(std::move(fileName)), newest_(Load(fileName_)) {}

std::optional<int64_t> SignedRecord::Newest(const std::string& keyId, const std::string& path) const {
  std::optional<int64_t> newest;
  // The higher floor wins: 100 under the key and 150 under the any-key entry give 150.
  for (const std::string& key : {keyId, std::string(kAnySigningKey)}) {
    const auto found = newest_.find({key, path});
    if (found != newest_.end() && (!newest || found->second > *newest)) newest = found->second;
  }
  return newest;
}

bool SignedRecord::Note(const std::string& keyId, const std::string& path, int64_t timestamp,
                        std::string& reason) {
  reason.clear();
  if (fileName_.empty()) {
    reason = "there is no user data directory";
    return false;
  }
  // A key id or path that could not be read back as one line is never noted;
  // the servers' paths and the key ids have neither blanks nor line ends.
  if (keyId.empty() || keyId.find_first_of(" \r\n") != std::string::npos ||
      path.find_first_of("\r\n") != std::string::npos) {
    reason = "the key or path cannot be recorded";
    return false;
  }
  const size_t slash = fileName_.find_last_of("/\\");
  if (slash != std::string::npos) EnsureDirectory(fileName_.substr(0, slash));
  RunLock lock;
  if (!lock.Acquire(fileName_ + ".lock", GetTiming().runLockWait)) {
    reason = "its lock \"" + fileName_ + ".lock\" could not be taken";
    return false;
  }
  // What other runs recorded since this one read the file stays.
  for (const auto& [key, newest] : Load(fileName_)) {
    int64_t& kept = newest_[key];
    kept = std::max(kept, newest);
  }
  // An equal stamp passes, so the same file can be accepted again.
  if (const auto newest = Newest(keyId, path); newest && *newest > timestamp) {
    reason = "a newer copy was accepted meanwhile";
    return false;
  }
  // Looks at the key's own entry only: when an equal floor comes from the any-key entry, this key
  // still gets its own line.
  if (const auto found = newest_.find({keyId, path}); found != newest_.end() && found->second == timestamp)
    return true;  // recorded already
  newest_[{keyId, path}] = timestamp;
  // The keyed header is written even after a first-form file was read; its entries go out with "*"
  // as key id and so stay floors for every key.
  std::string text = std::string(kSignedRecordHeader) + "\n";
  for (const auto& [key, newest] : newest_)
    text += std::to_string(newest) + " " + key.first + " " + key.second + "\n";
  // Load reads with this same bound and treats a failed read as an empty record, so a longer file
  // would lose every floor.
  if (text.size() > kMaxSignedRecordBytes) {
    reason = "the record would grow past its bound";
    return false;
  }
  return ReplaceFileContent(fileName_, text, reason);
}
