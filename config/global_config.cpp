/*
 * Looks up and edits the configuration's two lists: supported games by abbreviation, and the
 * user's configured games by index. The lists own the objects, so a pointer from FindGame ends
 * when Load replaces the supported games.
 */
#include "config/global_config.h"

GlobalConfig::GlobalConfig(PlatformLetter letter, const OsIdentity& os, std::string userDataDirIn)
    : userDataDir(std::move(userDataDirIn)),
      platformLetter(letter),
      ntSixOrLater(IsNtSixOrLater(os.family, os.major)),
      osFamily(os.family) {}

SupportedGame* GlobalConfig::FindGame(const std::string& abbreviation) const {
  for (const auto& game : supportedGames)
    if (game->abbreviation == abbreviation) return game.get();
  return nullptr;
}

std::string GlobalConfig::GetDisplayName(const std::string& abbreviation) const {
  const SupportedGame* game = FindGame(abbreviation);
  return game ? game->displayName : std::string();
}

int32_t GlobalConfig::GetIconIndex(const std::string& abbreviation) const {
  const SupportedGame* game = FindGame(abbreviation);
  return game ? game->iconIndex : 0;
}

bool GlobalConfig::NewerSetupAvailable() const {
  // Zero means that no setup version for this platform was loaded, so nothing counts as newer.
  return latestSetupVersion > 0 && GetOwnVersion() < latestSetupVersion;
}

void GlobalConfig::AddConfiguredGame(std::unique_ptr<ConfiguredGame> game) {
  if (!game) return;
  // Indexes come from a counter, not from positions: after 0, 1 and 2, removing 1 leaves 0 and 2,
  // and the next game gets 3.
  game->index = ++lastGameIndex;
  configuredGames.push_back(std::move(game));
}

void GlobalConfig::RemoveConfiguredGame(int32_t index) {
  for (auto it = configuredGames.begin(); it != configuredGames.end(); ++it) {
    if ((*it)->index == index) {
      // Destroys the game and invalidates the iterator, hence the immediate return.
      configuredGames.erase(it);
      return;
    }
  }
}

ConfiguredGame* GlobalConfig::FindConfiguredGame(int32_t index) const {
  for (const auto& game : configuredGames)
    if (game->index == index) return game.get();
  return nullptr;
}
