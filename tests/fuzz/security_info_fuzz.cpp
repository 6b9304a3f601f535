// The security-information reader on any bytes; no file name derived from
// what it stored may leave its directory.
#include <cstddef>
#include <cstdint>

#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "engine/updater.h"
#include "fuzz_support.h"

namespace {

// Refuses an empty name, both systems' separators, a colon (as in a drive prefix) and a NUL, at
// which a C file function would cut the name short. Two dots are refused anywhere, so "a..b" fails
// as well as "..".
bool StaysInItsDirectory(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find("..") == std::string::npos && name.find(':') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GlobalConfig config('K', OsIdentity{"Unix", 0, 6, 1}, "/tmp");
  const std::string games = fuzz::File("rvgame.htm");
  const char kGames[] = "# Latest versions of rvsetup\n<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 K\n";
  fuzz::Write(games, kGames, sizeof kGames - 1);
  std::string error;
  config.Load(games, error);

  const std::string path = fuzz::File("rvsecsv.htm");
  fuzz::Write(path, data, size);
  // The result is ignored because refusing the input is as good as reading it; only what ended up
  // stored is checked below.
  RVGameUpdater::ReadSecurityInformation(config, "bf2", path);

  // The fixed list above must have loaded, or the loop would have no game to look at and every
  // input would pass.
  const SupportedGame* game = config.FindGame("bf2");
  fuzz::Check(game != nullptr, "the game is loaded");
  for (const auto& set : game->latestModules) {
    fuzz::Check(StaysInItsDirectory(set->libraryExtension), "library extension");
    for (const ModuleKind& kind : kModuleKinds) {
      // The kind carries a pointer to member, which picks this set's version of that module.
      const int32_t version = (*set).*(kind.version);
      fuzz::Check(StaysInItsDirectory(ModulePageName(set->platformLetter, kind.letter, version)),
                  "page name");
      fuzz::Check(StaysInItsDirectory(ModuleBaseName(set->platformLetter, kind.letter, version) + "." +
                                      set->libraryExtension),
                  "versioned library name");
    }
  }
  return 0;
}
