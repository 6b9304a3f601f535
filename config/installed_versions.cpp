// Installed module versions of a configured game: reading them from the module
// libraries and their display texts (config/update_plan.h compares them with
// the newest modules).
#include <cstdarg>
#include <cstdio>

#include "base/system_calls.h"
#include "config/configured_game.h"
#include "config/module_reading.h"

namespace {

RV_PRINTF_FORMAT(1, 2) std::string Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

}  // namespace

void ConfiguredGame::ReadInstalledVersions(const GlobalConfig& config, const WrittenModules* written) {
  ReadInstalledVersionsOf(config, std::vector<ConfiguredGame*>{this}, written);
}

std::string ConfiguredGame::ClientVersionText() const {
  if (clientVersion > 0 && agentVersion > 0)
    return Format("(v%d.%03d | A%d)", clientVersion / 1000, clientVersion % 1000, agentVersion);
  return "Not Installed";
}

std::string ConfiguredGame::ServerVersionText() const {
  if (serverVersion > 0)
    return Format("(v%d.%03d | A%d | C%d.%03d)", serverVersion / 1000, serverVersion % 1000,
                  serverAgentVersion, serverClientVersion / 1000, serverClientVersion % 1000);
  return "Not Installed";
}
