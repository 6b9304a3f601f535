#include "config/global_config.h"
#include "engine/game_layout.h"
#include "engine/updater.h"

namespace {
// The per-user store of the Windows build; never used on other systems.
bool UsesPerUserStore(const GlobalConfig& config) {
#ifdef _WIN32
  return config.ntSixOrLater;
#else
  (void)config;
  return false;
#endif
}
}  // namespace

int32_t RVGameUpdater::EnsureGameDirectories(const ConfiguredGame& game, std::string& errorText) {
  const GlobalConfig& config = GetGlobalConfig();
  const GameLayout layout = GameLayoutFor(game.path, config.PathSeparator());
  if (!IsDirectory(layout.dir)) {
    errorText = "ERROR:  The game path specified (\"" + layout.dir +
                "\")does not exist.  Please chose a valid game path.";
    return UpdateResult::GamePathMissing;
  }
  // The per-user directories follow each game directory they mirror; they
  // are best effort.
  const std::vector<std::string> perUser =
      UsesPerUserStore(config) ? PerUserDirectories(config.userDataDir, config.GetGameDataDir(game.abbreviation))
                               : std::vector<std::string>();
  auto makePerUser = [&perUser](size_t from, size_t to) {
    for (size_t i = from; i < to && i < perUser.size(); ++i) EnsureDirectory(perUser[i]);
  };
  makePerUser(0, 2);

  if (!EnsureDirectory(layout.modules)) {
    errorText =
        "ERROR:  An attempt to make the \"rv\" sub-directory within the game path failed.  Please make sure "
        "you have read and write access to this path.";
    return UpdateResult::ModuleDirFailed;
  }
  makePerUser(2, 3);
  if (!EnsureDirectory(layout.pages)) {
    errorText =
        "ERROR:  An attempt to make the \"htm\" sub-directory within the rv path failed.   Please make sure "
        "you have read and write access to this path.";
    return UpdateResult::PageDirFailed;
  }
  makePerUser(3, 4);
  if (!EnsureDirectory(layout.libraries)) {
    errorText =
        "ERROR:  An attempt to make the library sub-directory within the rv path failed.  Please make sure "
        "you have read and write access to this path.";
    return UpdateResult::LibraryDirFailed;
  }
  makePerUser(4, 5);
  return UpdateResult::Ok;
}
