/*
 * Maps a noted path, compared as text, to an identity and digests; noting it again replaces the
 * entry, while a lookup with another identity misses and leaves it in place.
 */
#include "config/written_modules.h"

void WrittenModules::Note(const std::string& path, const FileDigestPair& digests) {
  FileIdentity identity;
  if (ReadFileIdentity(path, identity))
    written_[path] = Written{identity, digests};
  else
    written_.erase(path);
}

bool WrittenModules::Find(const std::string& path, const FileIdentity& identity,
                          FileDigestPair& digests) const {
  const auto found = written_.find(path);
  if (found == written_.end() || found->second.identity != identity) return false;
  digests = found->second.digests;
  return true;
}
