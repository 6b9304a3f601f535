// The two groups of update servers, and the walk that finds a server of a
// group that answers and turns a server-relative path into URLs to try.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

enum class ServerState : int {
  Untested = 0,
  Reachable = 1,
  Unreachable = 2,
};

struct ServerEntry {
  std::string baseUrl;  // scheme, host, optional port and "/"; empty: skipped
  ServerState state = ServerState::Untested;
};

inline constexpr size_t kServerGroupSize = 6;
using ServerGroup = std::array<ServerEntry, kServerGroupSize>;

// Built-in host names of the two groups (three each).
inline constexpr const char* kDefaultFileHosts[3] = {"files1.ravelor.net", "files2.ravelor.net",
                                                     "files3.ravelor.net"};
inline constexpr const char* kDefaultSecurityHosts[3] = {"update1.ravelor.net", "update2.ravelor.net",
                                                         "update3.ravelor.net"};
// Environment variables that replace the groups: up to six comma-separated
// base URLs each, which become the group's entries in order.
inline constexpr const char* kFileServersVariable = "RVSETUP_FILE_SERVERS";
inline constexpr const char* kSecurityServersVariable = "RVSETUP_SECURITY_SERVERS";

// The six entries for three hosts: A:6080, B, C:6080, A, B:6080, C.
ServerGroup MakeServerGroup(const std::string& hostA, const std::string& hostB, const std::string& hostC);
// The entries of a comma-separated list of base URLs (blanks around an item
// are dropped, a missing final "/" is added, items past the sixth are
// ignored); entries not given stay empty.
ServerGroup ServerGroupFromList(const std::string& list);
// The groups in force: the environment variable when it is set and not
// empty, otherwise the built-in hosts.
ServerGroup ConfiguredFileServers();
ServerGroup ConfiguredSecurityServers();

// What a probe of a server must see for the server to be used.
enum class ProbeRule {
  AnyAnswer,      // any data, or the connection closed (file group)
  SuccessStatus,  // a status of 1xx, 2xx or 3xx, or a response without a status line
};

// Finds the first usable entry of the group (probing the untested ones in
// order) and returns base URL + path + ".zip" and base URL + path. When no
// entry is usable, every entry becomes untested again and the list is empty.
// Probes go through `proxy` ("host:port") when it is not empty.
std::vector<std::string> BuildUrlList(ServerGroup& group, ProbeRule rule, const std::string& path,
                                      const std::string& proxy);

// The base URL of the entry of the group that `url` lies below (the longest
// such); empty when none does.
std::string ServerBaseOf(const ServerGroup& group, const std::string& url);
// For another try of a download after a failure that may pass: the URLs of
// `urls` (a list that BuildUrlList made from one entry of the group) on the
// next usable entry of the group after that entry, going round (untested
// entries are probed on the way); `urls` itself when the list is not from
// the group or no other entry is usable. The entries' states change only by
// those probes: later lists still come from the entry found first.
std::vector<std::string> UrlsOnNextServer(ServerGroup& group, ProbeRule rule,
                                          const std::vector<std::string>& urls, const std::string& proxy);
