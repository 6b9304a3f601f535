// What the program remembers of signed files, so that a mirror cannot serve
// an older signed file than one accepted before: per server path, the newest
// time stamp accepted. Kept in "rvsigned.dat" in the user's data directory,
// one line per path after a fixed first line:
//   <unix seconds> <server path>
// A damaged or foreign file counts as empty.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

inline constexpr const char kSignedRecordHeader[] = "rvsetup signed files 1";
inline constexpr size_t kMaxSignedRecordBytes = 64 * 1024;

class SignedRecord {
 public:
  // The record file in the user's data directory; empty when there is none.
  static std::string DefaultFile();

  explicit SignedRecord(std::string fileName);
  // The newest time stamp accepted for the path, if any.
  std::optional<int64_t> Newest(const std::string& path) const;
  // Remembers a newly accepted time stamp (an older one changes nothing) and
  // replaces the file whole; false with a reason when it cannot be written.
  bool Note(const std::string& path, int64_t timestamp, std::string& reason);

 private:
  std::string fileName_;
  std::map<std::string, int64_t> newest_;
};
