// The file that remembers what reading each module file gave, so that a file
// which has not changed since is neither loaded nor digested again. One line
// per module file after a fixed first line:
//   <device> <inode> <size> <modified ns> <changed ns> <version> <whole digest> <tail digest> <path>
// An empty digest is written as "-"; the path runs to the end of the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "base/file_identity.h"

// What reading one module file gave, and the identity of the file it was
// read from. A file that is no valid module has the version -1.
struct RememberedRead {
  FileIdentity key;
  int32_t version = -1;
  std::string whole;
  std::string tail;

  bool operator==(const RememberedRead& o) const {
    return key == o.key && version == o.version && whole == o.whole && tail == o.tail;
  }
};

// By the module file's full name as the reader forms it.
using RememberedReads = std::map<std::string, RememberedRead>;

inline constexpr const char kRememberedReadsHeader[] = "rvsetup module reads 1";
// Bounds of the file: more entries than this are not kept, and a larger file
// is not one the program wrote, so it counts as empty.
inline constexpr size_t kMaxRememberedReads = 10000;
inline constexpr size_t kMaxRememberedReadsBytes = 4 * 1024 * 1024;

std::string FormatRememberedReads(const RememberedReads& reads);
// Lenient: a text without the first line gives nothing, and a line that does
// not have the form above is skipped.
RememberedReads ParseRememberedReads(const std::string& text);

// Missing, unreadable, oversized or foreign files give nothing.
RememberedReads LoadRememberedReads(const std::string& fileName);
// Written beside the file and renamed into place.
bool SaveRememberedReads(const std::string& fileName, const RememberedReads& reads);
