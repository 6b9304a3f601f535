// What tells an unchanged file from a changed one without reading it: the
// device and file number, the size, and the modification and status-change
// times in nanoseconds. Replacing a file by rename changes the file number,
// any write changes the change time, truncating changes the size.
#pragma once

#include <cstdint>
#include <string>

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedNs = 0;  // since 1970-01-01 UTC
  int64_t changedNs = 0;

  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
           changedNs == o.changedNs;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }
};

// False when the path names no regular file or cannot be examined.
bool ReadFileIdentity(const std::string& path, FileIdentity& identity);

// The time now on the clock that file times are taken from (nanoseconds
// since 1970-01-01 UTC).
int64_t FileClockNowNs();
