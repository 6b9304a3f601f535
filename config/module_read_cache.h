// Remembered module reads for one pass over the games: loaded from the file
// in the user's data directory, consulted and extended while reading, and
// written back (only when something changed) without entries for files that
// vanished or changed since.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "config/module_reads_file.h"

class GlobalConfig;

// The file name: RVSETUP_MODULE_CACHE when set (the value "off" remembers
// nothing), otherwise "rvmodules.dat" in the user's data directory. Empty
// means nothing is remembered.
std::string ModuleReadCacheFile(const GlobalConfig& config);

class ModuleReadCache {
 public:
  // An empty file name remembers nothing. passStartNs is the file clock's
  // time before any file of the pass was examined.
  ModuleReadCache(std::string fileName, int64_t passStartNs);

  // What reading the file gave when its identity is still `key`; null when
  // nothing usable is remembered.
  const RememberedRead* Find(const std::string& path, const FileIdentity& key);
  // A remembered read of any file with these digests whose name `accept`
  // takes (the same bytes give the same version wherever they lie); null
  // when there is none.
  const RememberedRead* FindByDigests(const std::string& whole, const std::string& tail,
                                      const std::function<bool(const std::string&)>& accept) const;
  // Stores a read of a file whose identity was `read.key` both before and
  // after it was read. A file changed within the settle time before the pass
  // began is not stored: a rewrite within the resolution of its time stamps
  // could keep the same identity, so it is read again next time instead.
  void Remember(const std::string& path, const RememberedRead& read);
  // The file could not be read as one unchanged whole: keep nothing for it.
  void Forget(const std::string& path);
  // Writes the file when anything changed; entries not used in this pass are
  // kept only while their file still has the remembered identity.
  void Save();

 private:
  std::string fileName_;
  int64_t passStartNs_;
  RememberedReads reads_;
  std::set<std::string> current_;  // found or stored in this pass
  bool changed_ = false;
};
