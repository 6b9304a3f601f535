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

std::vector<std::string> PerUserDirectoriesOf(const GlobalConfig& config, const ConfiguredGame& game) {
  return UsesPerUserStore(config)
             ? PerUserDirectories(config.userDataDir, config.GetGameDataDir(game.abbreviation))
             : std::vector<std::string>();
}

// The failure of each sub-directory, "rv" first.
constexpr int32_t kDirectoryFailures[] = {UpdateResult::ModuleDirFailed, UpdateResult::PageDirFailed,
                                          UpdateResult::LibraryDirFailed};
}  // namespace

int32_t RefuseLinkedGameDirectories(const GlobalConfig& config, const ConfiguredGame& game,
                                    std::string& errorText) {
  const GameLayout layout = GameLayoutFor(game.path, config.PathSeparator());
  const std::string* own[] = {&layout.modules, &layout.pages, &layout.libraries};
  for (size_t i = 0; i < 3; ++i) {
    if (IsLink(*own[i])) {
      errorText = LinkedDirectoryText(*own[i]);
      return kDirectoryFailures[i];
    }
  }
  // The store's user and game directories, then its "rv", "htm" and "dll".
  const std::vector<std::string> perUser = PerUserDirectoriesOf(config, game);
  for (size_t i = 0; i < perUser.size(); ++i) {
    if (IsLink(perUser[i])) {
      errorText = LinkedDirectoryText(perUser[i]);
      return kDirectoryFailures[i < 2 ? 0 : i - 2];
    }
  }
  return UpdateResult::Ok;
}

int32_t RVGameUpdater::EnsureGameDirectories(const ConfiguredGame& game, std::string& errorText) {
  const GlobalConfig& config = Config();
  const GameLayout layout = GameLayoutFor(game.path, config.PathSeparator());
  if (!IsDirectory(layout.dir)) {
    errorText = GamePathMissingText(layout.dir);
    return UpdateResult::GamePathMissing;
  }
  // Checked before anything is made, and again once all exists.
  if (const int32_t linked = RefuseLinkedGameDirectories(config, game, errorText)) return linked;
  // The per-user directories follow each game directory they mirror; they
  // are best effort.
  const std::vector<std::string> perUser = PerUserDirectoriesOf(config, game);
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
  return RefuseLinkedGameDirectories(config, game, errorText);
}
