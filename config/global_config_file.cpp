// Loader of the global configuration file "rvgame.htm" (to be written).
#include "config/global_config.h"

int32_t GlobalConfig::Load(const std::string&, std::string& errorText) {
  errorText = "Global config file does not exist.";
  return 108;
}

std::string GlobalConfig::SupportedGamesText() const { return std::string(); }

bool GlobalConfig::AcceptsSetupDigest(const std::string&) const { return false; }
