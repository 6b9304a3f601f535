// Installed module versions of a configured game (to be written).
#include "config/configured_game.h"

void ConfiguredGame::ReadInstalledVersions() {}
std::string ConfiguredGame::ClientVersionText() const { return "Not Installed"; }
std::string ConfiguredGame::ServerVersionText() const { return "Not Installed"; }
bool ConfiguredGame::ClientNeedsUpdate() const { return false; }
bool ConfiguredGame::ServerClientNeedsUpdate() const { return false; }
bool ConfiguredGame::AgentNeedsUpdate() const { return false; }
bool ConfiguredGame::ServerAgentNeedsUpdate() const { return false; }
bool ConfiguredGame::ServerNeedsUpdate() const { return false; }
bool ConfiguredGame::NeedsUpdate() const { return false; }
