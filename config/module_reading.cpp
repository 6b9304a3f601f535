#include "config/module_reading.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>

#include "base/digest.h"
#include "base/file_identity.h"
#include "base/file_trust.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "config/configured_game.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "config/module_probe.h"
#include "config/module_read_cache.h"
#include "config/written_modules.h"

namespace {

// One module file that has to be read from disk.
struct FileRead {
  ConfiguredGame* game;
  const ModuleFile* module;
  std::string path;
  bool regular;  // a regular file whose identity was taken
  FileIdentity before;
  int32_t version = -1;
  FileDigestPair digests;
  bool digested = false;    // the digests are known already
  bool identified = false;  // the version came with the digests
  bool remember = true;     // what was found holds for this identity
};

// Takes the digests of a file this run wrote while it is unchanged.
void TakeWrittenDigests(const WrittenModules* written, FileRead& read) {
  if (written && read.regular && written->Find(read.path, read.before, read.digests)) read.digested = true;
}

// Digests the reads from a shared position, so that any number of threads
// can take part.
class Digester {
 public:
  explicit Digester(std::vector<FileRead>& reads) : reads_(reads) {}
  void Work() {
    for (size_t i = next_++; i < reads_.size(); i = next_++)
      if (!reads_[i].digested) reads_[i].digests = FileDigests(reads_[i].path);
  }

 private:
  std::vector<FileRead>& reads_;
  std::atomic<size_t> next_{0};
};

// The version of a kind's module with these digests in a published set: the
// game's own sets first, then any game's (a module's bytes give the same
// version wherever they lie).
bool PublishedVersion(const GlobalConfig& config, const std::string& abbreviation, const ModuleKind& kind,
                      const FileDigestPair& digests, int32_t& version) {
  if (digests.whole.empty() || digests.tail.empty()) return false;
  auto search = [&](const SupportedGame& game) {
    for (const auto& set : game.latestModules) {
      if (PublishesKind(*set, kind) && (*set).*(kind.digest) == digests.whole &&
          (*set).*(kind.tailDigest) == digests.tail) {
        version = (*set).*(kind.version);
        return true;
      }
    }
    return false;
  };
  if (const SupportedGame* own = config.FindGame(abbreviation); own && search(*own)) return true;
  for (const auto& game : config.supportedGames)
    if (search(*game)) return true;
  return false;
}

// Takes the version of a read by its digests alone: from the published sets,
// or from what an earlier read of a file with the same bytes gave.
bool IdentifyByDigests(const GlobalConfig& config, const ModuleReadCache& cache, const std::string& ext,
                       FileRead& read) {
  if (!read.regular || read.digests.whole.empty() || read.digests.tail.empty()) return false;
  if (PublishedVersion(config, read.game->abbreviation, read.module->kind, read.digests, read.version))
    return true;
  // Only files of the same kind: each kind's version comes from its own
  // entry point.
  auto sameKind = [&](const std::string& path) {
    for (const ModuleFile& file : kModuleFiles) {
      const std::string name = std::string(file.name) + ext;
      if (&file.kind == &read.module->kind && path.size() > name.size() &&
          path.compare(path.size() - name.size(), name.size(), name) == 0 &&
          (path[path.size() - name.size() - 1] == '/' || path[path.size() - name.size() - 1] == '\\'))
        return true;
    }
    return false;
  };
  if (const RememberedRead* same = cache.FindByDigests(read.digests.whole, read.digests.tail, sameKind)) {
    read.version = same->version;
    return true;
  }
  return false;
}

void Store(ConfiguredGame& game, const ModuleFile& module, int32_t version, const std::string& whole,
           const std::string& tail) {
  game.*(module.version) = version;
  game.*(module.digest) = whole;
  game.*(module.tailDigest) = tail;
}

}  // namespace

unsigned DigestThreadCount() {
  if (const char* value = std::getenv("RVSETUP_DIGEST_THREADS"); value && *value) {
    const long count = std::strtol(value, nullptr, 10);
    if (count >= 1 && count <= 16) return static_cast<unsigned>(count);
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : (processors > 4 ? 4 : processors);
}

void ReadInstalledVersionsOf(const GlobalConfig& config, const std::vector<ConfiguredGame*>& games,
                             const WrittenModules* written) {
  const std::string ext = "." + config.GetLibraryExtension();
  ModuleReadCache cache(ModuleReadCacheFile(config), FileClockNowNs());

  std::vector<FileRead> reads;
  for (ConfiguredGame* game : games) {
    const std::string moduleDir = GameLayoutFor(game->path, config.PathSeparator()).modules;
    for (const ModuleFile& m : kModuleFiles) {
      FileRead read{game, &m, moduleDir + m.name + ext, false, {}, -1, {}};
      read.regular = ReadFileIdentity(read.path, read.before);
      if (read.regular) {
        if (const RememberedRead* known = cache.Find(read.path, read.before)) {
          // A published set speaks for the bytes it names, as it does for
          // a file read afresh.
          int32_t version = known->version;
          PublishedVersion(config, game->abbreviation, m.kind, FileDigestPair{known->whole, known->tail},
                           version);
          Store(*game, m, version, known->whole, known->tail);
          continue;
        }
      }
      TakeWrittenDigests(written, read);
      reads.push_back(std::move(read));
    }
  }

  // Digesting only reads bytes: helper threads share it with this one.
  Digester digester(reads);
  std::vector<std::thread> helpers;
  const size_t toDigest = static_cast<size_t>(
      std::count_if(reads.begin(), reads.end(), [](const FileRead& r) { return !r.digested; }));
  for (unsigned t = 1; t < DigestThreadCount() && t < toDigest; ++t) {
    try {
      helpers.emplace_back([&digester] { digester.Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the others do the work
    }
  }
  digester.Work();
  for (std::thread& helper : helpers) helper.join();

  // A module is known by its bytes: the published sets and earlier reads
  // give the version of the same digests without running any of its code.
  for (FileRead& read : reads) read.identified = IdentifyByDigests(config, cache, ext, read);
  // What is still unknown is asked in a copy of the program, and only when
  // no other user could have put code into the file. Files with the same
  // bytes (the same module in many games) are asked once.
  std::map<std::tuple<char, std::string, std::string>, int32_t> asked;
  auto sameBytes = [](const FileRead& read) {
    return std::make_tuple(read.module->kind.letter, read.digests.whole, read.digests.tail);
  };
  std::vector<FileRead*> refused;
  for (FileRead& read : reads) {
    if (read.identified || !read.regular || read.digests.whole.empty()) continue;
    if (const auto found = asked.find(sameBytes(read)); found != asked.end()) {
      read.version = found->second;
      continue;
    }
    std::string resolved;
    if (!IsOutOfOtherUsersReach(read.path, resolved)) {
      refused.push_back(&read);
      continue;
    }
    read.version = ProbeModuleVersion(resolved, read.module->kind);
    asked[sameBytes(read)] = read.version;
  }
  for (FileRead* read : refused) {
    if (const auto found = asked.find(sameBytes(*read)); found != asked.end()) {
      read->version = found->second;  // the same bytes, asked where they were safe
    } else {
      // Unknown: the digests decide, and the file is examined again next
      // time (its directory may have been closed meanwhile).
      read->remember = false;
    }
  }

  for (FileRead& read : reads) {
    Store(*read.game, *read.module, read.version, read.digests.whole, read.digests.tail);
    FileIdentity after;
    if (read.remember && read.regular && ReadFileIdentity(read.path, after) && after == read.before)
      cache.Remember(read.path,
                     RememberedRead{read.before, read.version, read.digests.whole, read.digests.tail});
    else
      cache.Forget(read.path);
  }
  cache.Save();
}

void ReadInstalledVersionsOf(const GlobalConfig& config,
                             const std::vector<std::unique_ptr<ConfiguredGame>>& games,
                             const WrittenModules* written) {
  std::vector<ConfiguredGame*> plain;
  for (const auto& game : games) plain.push_back(game.get());
  ReadInstalledVersionsOf(config, plain, written);
}
