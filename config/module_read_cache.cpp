/*
 * Keeps what earlier passes learned about module files, keyed by path and valid only while the
 * file's identity matches. A pass loads the map in the constructor, looks files up, stores or
 * forgets what it read, and calls Save last. The set current_ names entries confirmed in this
 * pass, which lets Save skip examining those files again.
 */
#include "config/module_read_cache.h"

#include <algorithm>
#include <cstdlib>

#include "base/process.h"
#include "base/system_calls.h"
#include "base/timing.h"
#include "config/global_config.h"

std::string ModuleReadCacheFile(const GlobalConfig& config) {
  // A variable that is set but empty falls through to the default file.
  if (std::string file; ReadEnvironmentValue("RVSETUP_MODULE_CACHE", file) && !file.empty())
    return file == "off" ? std::string() : file;
  if (config.userDataDir.empty()) return std::string();
  return config.userDataDir + config.PathSeparator() + "rvmodules.dat";
}

ModuleReadCache::ModuleReadCache(std::string fileName, int64_t passStartNs)
    : fileName_(std::move(fileName)), passStartNs_(passStartNs) {
  if (!fileName_.empty()) reads_ = LoadRememberedReads(fileName_);
}

// The result points into reads_, so a later Forget or Save may end its life.
const RememberedRead* ModuleReadCache::Find(const std::string& path, const FileIdentity& key) {
  const auto found = reads_.find(path);
  if (found == reads_.end() || found->second.key != key) return nullptr;
  current_.insert(path);
  return &found->second;
}

// A match here does not mark the entry as current, so Save still checks that its file is
// unchanged.
const RememberedRead* ModuleReadCache::FindByDigests(
    const std::string& whole, const std::string& tail,
    const std::function<bool(const std::string&)>& accept) const {
  for (const auto& [path, read] : reads_)
    if (read.whole == whole && read.tail == tail && accept(path)) return &read;
  return nullptr;
}

void ModuleReadCache::Remember(const std::string& path, const RememberedRead& read) {
  if (fileName_.empty()) return;
  // The count is scaled by a million to match the nanosecond time stamps: 3 becomes 3000000.
  const int64_t settleNs = static_cast<int64_t>(GetTiming().moduleSettleTime.count()) * 1000000;
  const int64_t lastChange = std::max(read.key.modifiedNs, read.key.changedNs);
  // Empty digests of a file with bytes mean it could not be read: try again.
  const bool complete = read.whole.empty() == (read.key.size < 1) && read.tail.empty() == (read.key.size < 2);
  // A change stamped after the pass began makes the difference negative, so it is refused as well.
  if (!complete || passStartNs_ - lastChange < settleNs) {
    Forget(path);
    return;
  }
  RememberedRead& slot = reads_[path];
  // Storing an equal read leaves changed_ alone, which spares Save a needless write.
  if (!(slot == read)) {
    slot = read;
    changed_ = true;
  }
  current_.insert(path);
}

void ModuleReadCache::Forget(const std::string& path) {
  if (reads_.erase(path) > 0) changed_ = true;
  current_.erase(path);
}

void ModuleReadCache::Save() {
  if (fileName_.empty()) return;
  for (auto it = reads_.begin(); it != reads_.end();) {
    FileIdentity now;
    if (current_.count(it->first) || (ReadFileIdentity(it->first, now) && now == it->second.key)) {
      ++it;
    } else {
      it = reads_.erase(it);
      changed_ = true;
    }
  }
  if (!changed_) return;
  // The user's data directory may not exist yet; only its last part is made.
  const size_t separator = fileName_.find_last_of("/\\");
  if (separator != std::string::npos && separator > 0) EnsureDirectory(fileName_.substr(0, separator));
  // After a failed write changed_ stays set, so another Save tries again.
  if (SaveRememberedReads(fileName_, reads_)) changed_ = false;
}
