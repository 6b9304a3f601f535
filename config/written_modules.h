// Digests of module files that this run has just written from bytes it had
// checked. The next read of such a file takes them instead of digesting it
// again, as long as the file keeps the identity it had when it was noted.
#pragma once

#include <map>
#include <string>

#include "base/digest.h"
#include "base/file_identity.h"

class WrittenModules {
 public:
  // Notes the file at `path` as it is now; a file whose identity cannot be
  // read is forgotten instead.
  void Note(const std::string& path, const FileDigestPair& digests);
  // The noted digests of `path` when the file still has `identity`.
  bool Find(const std::string& path, const FileIdentity& identity, FileDigestPair& digests) const;

 private:
  struct Written {
    FileIdentity identity;
    FileDigestPair digests;
  };
  std::map<std::string, Written> written_;
};
