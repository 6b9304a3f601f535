#include "config/module_reading.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <system_error>
#include <thread>

#include <wx/dynlib.h>
#include <wx/log.h>

#include "base/digest.h"
#include "base/file_identity.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "config/configured_game.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "config/module_read_cache.h"

namespace {

using ClientEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using AgentEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t);
using ServerEntry = int32_t(RV_CDECL*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

int32_t CallEntry(EntryCall call, void* symbol) {
  switch (call) {
    case EntryCall::kClient:
      return reinterpret_cast<ClientEntry>(symbol)(0, 17, 0, 0, 0);
    case EntryCall::kAgent:
      return reinterpret_cast<AgentEntry>(symbol)(0, 77, 0, 0);
    case EntryCall::kServer:
      return reinterpret_cast<ServerEntry>(symbol)(0, 17, 0, 0, 0, 0);
  }
  return -1;
}

// Loads the library with every symbol resolved (an unresolved one makes the
// load fail instead of ending the process later) and asks it for its version.
int32_t ReadModuleVersion(const std::string& file, const ModuleKind& kind) {
  if (!IsExistingFile(file)) return -1;
  wxDynamicLibrary library;
  if (!library.Load(wxString::FromUTF8(file), wxDL_NOW | wxDL_VERBATIM | wxDL_QUIET)) return -1;
  bool found = false;
  void* symbol = library.GetSymbol(kind.entryName, &found);
  if (!found || !symbol) symbol = library.GetSymbol(kind.entryFallback, &found);
  if (!found || !symbol) return -1;
  return CallEntry(kind.call, symbol);
}

// One module file that has to be read from disk.
struct FileRead {
  ConfiguredGame* game;
  const ModuleFile* module;
  std::string path;
  bool regular;  // a regular file whose identity was taken
  FileIdentity before;
  int32_t version = -1;
  FileDigestPair digests;
  bool digested = false;  // the digests are known already
};

// What NoteWrittenModule was told, by path.
struct WrittenModule {
  FileIdentity identity;
  FileDigestPair digests;
};
std::map<std::string, WrittenModule>& WrittenModules() {
  static std::map<std::string, WrittenModule> written;
  return written;
}

// Takes the digests of a file this process wrote while it is unchanged.
bool TakeWrittenDigests(FileRead& read) {
  const auto& written = WrittenModules();
  const auto found = written.find(read.path);
  if (!read.regular || found == written.end() || found->second.identity != read.before) return false;
  read.digests = found->second.digests;
  read.digested = true;
  return true;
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

void Store(ConfiguredGame& game, const ModuleFile& module, int32_t version, const std::string& whole,
           const std::string& tail) {
  game.*(module.version) = version;
  game.*(module.digest) = whole;
  game.*(module.tailDigest) = tail;
}

}  // namespace

void NoteWrittenModule(const std::string& path, const FileDigestPair& digests) {
  FileIdentity identity;
  if (ReadFileIdentity(path, identity))
    WrittenModules()[path] = WrittenModule{identity, digests};
  else
    WrittenModules().erase(path);
}

unsigned DigestThreadCount() {
  if (const char* value = std::getenv("RVSETUP_DIGEST_THREADS"); value && *value) {
    const long count = std::strtol(value, nullptr, 10);
    if (count >= 1 && count <= 16) return static_cast<unsigned>(count);
  }
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : (processors > 4 ? 4 : processors);
}

void ReadInstalledVersionsOf(const std::vector<ConfiguredGame*>& games) {
  const GlobalConfig& config = GetGlobalConfig();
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
          Store(*game, m, known->version, known->whole, known->tail);
          continue;
        }
      }
      TakeWrittenDigests(read);
      reads.push_back(std::move(read));
    }
  }

  // Digesting only reads bytes, so helper threads start on it while this
  // thread loads the libraries one after another (loading and unloading
  // libraries is not safe from several threads in every C library) and then
  // joins them.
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
  {
    // A module that cannot be loaded must not produce a message window.
    wxLogNull quiet;
    for (FileRead& read : reads) read.version = ReadModuleVersion(read.path, read.module->kind);
  }
  digester.Work();
  for (std::thread& helper : helpers) helper.join();

  for (FileRead& read : reads) {
    Store(*read.game, *read.module, read.version, read.digests.whole, read.digests.tail);
    FileIdentity after;
    if (read.regular && ReadFileIdentity(read.path, after) && after == read.before)
      cache.Remember(read.path,
                     RememberedRead{read.before, read.version, read.digests.whole, read.digests.tail});
    else
      cache.Forget(read.path);
  }
  cache.Save();
}

void ReadInstalledVersionsOf(const std::vector<std::unique_ptr<ConfiguredGame>>& games) {
  std::vector<ConfiguredGame*> plain;
  for (const auto& game : games) plain.push_back(game.get());
  ReadInstalledVersionsOf(plain);
}
