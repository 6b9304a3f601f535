// Reader and writer of the user's game list "rvuser.htm" (to be written).
#include "config/global_config.h"

bool GlobalConfig::LoadUserGameList(const std::string&) { return false; }

bool GlobalConfig::SaveUserGameList(const std::string&, std::string& errorText) {
  errorText = "not written yet";
  return false;
}

bool GlobalConfig::IsConfigured(const std::string&, const std::string&) const { return false; }

std::string GlobalConfig::ConfiguredGamesText() { return std::string(); }
