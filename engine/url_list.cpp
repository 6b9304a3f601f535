#include "config/global_config.h"
#include "engine/http_client.h"
#include "engine/updater.h"

// With a proxy set, the probes go through it as the downloads do: a network
// that lets only the proxy out must still find its servers.

std::vector<std::string> RVGameUpdater::BuildFileUrlList(const std::string& path) {
  return BuildUrlList(fileServers, ProbeRule::AnyAnswer, path, ProxyFromSetting(Config().GetProxy()));
}

std::vector<std::string> RVGameUpdater::BuildSecurityUrlList(const std::string& path) {
  return BuildUrlList(securityServers, ProbeRule::SuccessStatus, path, ProxyFromSetting(Config().GetProxy()));
}
