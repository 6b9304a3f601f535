// What the program remembers of signed files, so that a mirror cannot serve
// an older signed file than one accepted before: per signing key and server
// path, the newest time stamp accepted. Kept in "rvsigned.dat" in the user's
// data directory, one line per key and path after a fixed first line:
//   <unix seconds> <key id> <server path>
// Keyed by the key as well, so that what one publisher signed (a demo
// mirror's key, say) sets no floor for another publisher's files. A record
// of the first form ("<unix seconds> <server path>", no key) is read with
// each of its lines as a floor for every key. A damaged or foreign file
// counts as empty.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

class GlobalConfig;

inline constexpr const char kSignedRecordHeader[] = "rvsetup signed files 2";
inline constexpr const char kFirstSignedRecordHeader[] = "rvsetup signed files 1";
inline constexpr size_t kMaxSignedRecordBytes = 64 * 1024;
// The key id of a line that is a floor for every key.
inline constexpr const char kAnySigningKey[] = "*";

class SignedRecord {
 public:
  // The record file in the user's data directory; empty when there is none.
  static std::string DefaultFile(const GlobalConfig& config);

  explicit SignedRecord(std::string fileName);
  const std::string& FileName() const { return fileName_; }
  // The newest time stamp accepted for the path signed by the key, if any.
  std::optional<int64_t> Newest(const std::string& keyId, const std::string& path) const;
  // Remembers a newly accepted time stamp and replaces the file whole, under
  // a lock beside it so that two runs never write an older state back: the
  // file is read again under the lock and what it holds now is kept. False
  // with a reason when it cannot be written, or when a newer time stamp was
  // accepted for the key and path meanwhile (the file is older than that).
  bool Note(const std::string& keyId, const std::string& path, int64_t timestamp, std::string& reason);

 private:
  using Key = std::pair<std::string, std::string>;  // key id, server path
  std::string fileName_;
  std::map<Key, int64_t> newest_;
};
