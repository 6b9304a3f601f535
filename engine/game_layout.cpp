/*
 * Picks the extension of fixed module files and composes the per-user store's paths as strings,
 * creating nothing itself.
 */
#include "engine/game_layout.h"

#include "config/global_config.h"

std::string FixedModuleExtension(const GlobalConfig& config, const LatestModuleSet& set) {
  if (set.platformLetter == config.platformLetter) return config.GetLibraryExtension();
  return set.libraryExtension;
}

std::vector<std::string> PerUserDirectories(const std::string& userDataDir, const std::string& gameDataDir) {
  if (gameDataDir.empty()) return {userDataDir};
  return {userDataDir, gameDataDir, gameDataDir + "\\rv", gameDataDir + "\\rv\\htm",
          gameDataDir + "\\rv\\dll"};
}

std::string PerUserModulePath(const std::string& gameDataDir, const std::string& fixedName,
                              const std::string& extension) {
  // No dot is inserted, so it has to come with the name or the extension.
  return gameDataDir + "\\rv\\" + fixedName + extension;
}
