// The "rvuser.htm" reader on any bytes, then a save and a reload into a
// fresh configuration: the reloaded list must be the same.
#include <cstddef>
#include <cstdint>

#include "config/session.h"
#include "fuzz_support.h"

namespace {

// The fresh configuration is for platform K: bf2 lists K among others, cs lists only K, and wonly
// lists only W, so the input can name games on and off this platform.
const char kGames[] =
    "# Latest versions of rvsetup\n"
    "<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 K L W\n"
    "<p> game cs \"Counter-Strike\"\n<p> game_os cs K\n"
    "<p> game wonly \"Windows only\"\n<p> game_os wonly W\n";

// The session owns the configuration, so the returned reference must not be used after that
// session is gone.
GlobalConfig& FreshConfig(Session& session) {
  GlobalConfig& config =
      session.ReplaceConfig(std::make_unique<GlobalConfig>('K', OsIdentity{"Unix", 0, 6, 1}, "/tmp"));
  const std::string games = fuzz::File("rvgame.htm");
  fuzz::Write(games, kGames, sizeof kGames - 1);
  std::string error;
  config.Load(games, error);
  return config;
}

struct Snapshot {
  std::vector<std::pair<std::string, std::string>> games;
  std::vector<std::string> kept;
  std::string proxy;
  // Vectors compare element by element, so a changed order or a dropped duplicate counts as a
  // difference.
  bool operator==(const Snapshot& other) const {
    return games == other.games && kept == other.kept && proxy == other.proxy;
  }
};

Snapshot Take(const GlobalConfig& config) {
  Snapshot snapshot;
  for (const auto& game : config.configuredGames) snapshot.games.emplace_back(game->abbreviation, game->path);
  snapshot.kept = config.keptUserLines;
  snapshot.proxy = config.proxy;
  return snapshot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::File("rvuser.htm");
  fuzz::Write(path, data, size);
  Session session;
  GlobalConfig& config = FreshConfig(session);
  config.LoadUserGameList(path);
  // Copied before the save, so that a change the save made to the configuration could not slip
  // into the expected value.
  const Snapshot first = Take(config);
  std::string error;
  fuzz::Check(config.SaveUserGameList(path, error), "the list is saved");

  // A second session keeps whatever the first load left in memory from hiding a line missing in
  // the file.
  Session other;
  GlobalConfig& again = FreshConfig(other);
  again.LoadUserGameList(path);
  fuzz::Check(Take(again) == first, "a saved list reloads as the same list");
  return 0;
}
