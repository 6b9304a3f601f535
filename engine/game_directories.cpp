#include "base/system_calls.h"
#include "config/global_config.h"
#include "engine/failure_texts.h"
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
    errorText = GamePathMissingText(layout.dir);
    return UpdateResult::GamePathMissing;
  }
  // The per-user directories follow each game directory they mirror; they
  // are best effort.
  const std::vector<std::string> perUser =
      UsesPerUserStore(config)
          ? PerUserDirectories(config.userDataDir, config.GetGameDataDir(game.abbreviation))
          : std::vector<std::string>();
  size_t perUserNext = 0;
  auto makeNextPerUser = [&perUser, &perUserNext] {
    if (perUserNext < perUser.size()) EnsureDirectory(perUser[perUserNext]);
    ++perUserNext;
  };
  makeNextPerUser();  // the user's data directory
  makeNextPerUser();  // the game's data directory

  // Each sub-directory, then its per-user counterpart.
  const struct {
    const std::string& path;
    const char* failureText;
    int32_t failure;
  } steps[] = {
      {layout.modules,
       "ERROR:  An attempt to make the \"rv\" sub-directory within the game path failed.  Please make sure "
       "you have read and write access to this path.",
       UpdateResult::ModuleDirFailed},
      {layout.pages,
       "ERROR:  An attempt to make the \"htm\" sub-directory within the rv path failed.   Please make sure "
       "you have read and write access to this path.",
       UpdateResult::PageDirFailed},
      {layout.libraries,
       "ERROR:  An attempt to make the library sub-directory within the rv path failed.  Please make sure "
       "you have read and write access to this path.",
       UpdateResult::LibraryDirFailed},
  };
  for (const auto& step : steps) {
    if (!EnsureDirectory(step.path)) {
      errorText = step.failureText;
      return step.failure;
    }
    makeNextPerUser();
  }
  return UpdateResult::Ok;
}
