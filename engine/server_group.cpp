/*
 * Turns the update server settings into URLs to try, remembering in each group entry what its last
 * probe found. An environment list or the built-in hosts fill a group; BuildUrlList then walks it
 * in order, probing only untested entries, and makes the URLs from the first reachable one.
 * UrlsOnNextServer takes such a list and rebases it on another entry. Both change the states in
 * the caller's group, so later calls with the same group reuse earlier results.
 */
#include "engine/server_group.h"

#include <cstdlib>

#include "engine/server_probe.h"

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

ServerGroup FromEnvironment(const char* variable, const char* const (&hosts)[3]) {
  const char* value = std::getenv(variable);
  if (value && *value) return ServerGroupFromList(value);
  return MakeServerGroup(hosts[0], hosts[1], hosts[2]);
}

}  // namespace

ServerGroup MakeServerGroup(const std::string& hostA, const std::string& hostB, const std::string& hostC) {
  // Each host comes up once in the first three entries and again on its other port in the last
  // three, so a walk tries all the hosts before it returns to one.
  auto url = [](const std::string& host, bool port6080) {
    return "http://" + host + (port6080 ? ":6080" : "") + "/";
  };
  ServerGroup group;
  group[0].baseUrl = url(hostA, true);
  group[1].baseUrl = url(hostB, false);
  group[2].baseUrl = url(hostC, true);
  group[3].baseUrl = url(hostA, false);
  group[4].baseUrl = url(hostB, true);
  group[5].baseUrl = url(hostC, false);
  return group;
}

ServerGroup ServerGroupFromList(const std::string& list) {
  ServerGroup group;
  size_t start = 0;
  for (size_t index = 0; index < group.size() && start <= list.size(); ++index) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string item = Trim(list.substr(start, end - start));
    if (!item.empty() && item.back() != '/') item += '/';
    group[index].baseUrl = item;
    start = end + 1;
  }
  return group;
}

ServerGroup ConfiguredFileServers() { return FromEnvironment(kFileServersVariable, kDefaultFileHosts); }

ServerGroup ConfiguredSecurityServers() {
  return FromEnvironment(kSecurityServersVariable, kDefaultSecurityHosts);
}

std::vector<std::string> BuildUrlList(ServerGroup& group, ProbeRule rule, const std::string& path,
                                      const std::string& proxy) {
  for (ServerEntry& entry : group) {
    if (entry.baseUrl.empty()) continue;
    // A probe may leave the entry untested; it is passed over now and probed again on a later
    // walk, while an unreachable one stays skipped until the reset below.
    if (entry.state == ServerState::Untested) entry.state = ProbeServer(entry.baseUrl, rule, proxy);
    if (entry.state == ServerState::Reachable) {
      const std::string url = entry.baseUrl + path;
      return {url + ".zip", url};
    }
  }
  // Nobody answered: the next walk probes the whole group again.
  for (ServerEntry& entry : group) entry.state = ServerState::Untested;
  return {};
}

std::string ServerBaseOf(const ServerGroup& group, const std::string& url) {
  std::string base;
  for (const ServerEntry& entry : group)
    if (!entry.baseUrl.empty() && entry.baseUrl.size() > base.size() &&
        url.compare(0, entry.baseUrl.size(), entry.baseUrl) == 0)
      base = entry.baseUrl;
  return base;
}

std::vector<std::string> UrlsOnNextServer(ServerGroup& group, ProbeRule rule,
                                          const std::vector<std::string>& urls, const std::string& proxy) {
  if (urls.empty()) return urls;
  const std::string base = ServerBaseOf(group, urls.back());
  if (base.empty()) return urls;
  for (const std::string& url : urls)
    if (url.compare(0, base.size(), base) != 0) return urls;
  // Always stops at an entry, since base was copied from one.
  size_t current = 0;
  while (current < group.size() && group[current].baseUrl != base) ++current;
  // Visits every other index once, wrapping round: from entry 4 the order is 5, 0, 1, 2, 3.
  // Entries that repeat the same base are skipped.
  for (size_t step = 1; step < group.size(); ++step) {
    ServerEntry& entry = group[(current + step) % group.size()];
    if (entry.baseUrl.empty() || entry.baseUrl == base) continue;
    if (entry.state == ServerState::Untested) entry.state = ProbeServer(entry.baseUrl, rule, proxy);
    if (entry.state != ServerState::Reachable) continue;
    std::vector<std::string> moved;
    for (const std::string& url : urls) moved.push_back(entry.baseUrl + url.substr(base.size()));
    return moved;
  }
  return urls;
}
