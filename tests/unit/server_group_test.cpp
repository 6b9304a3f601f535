/*
 * Checks which servers RVGameUpdater holds once constructed, and how its progress value is kept in
 * range. The server tests set the environment variables through EnvOverride before building a
 * Session and an updater, because the groups are read straight after construction with no further
 * call.
 */
#include <gtest/gtest.h>

#include <set>

#include "config/session.h"
#include "engine/updater.h"
#include "support/update_server.h"

namespace {

// Keeps the group's order and its empty slots, so a comparison covers position and count as well
// as text.
std::vector<std::string> BaseUrls(const ServerGroup& group) {
  std::vector<std::string> urls;
  for (const ServerEntry& entry : group) urls.push_back(entry.baseUrl);
  return urls;
}

}  // namespace

TEST(ServerGroups, BuiltInGroupsFollowTheEntryOrder) {
  EnvOverride files(kFileServersVariable);
  EnvOverride security(kSecurityServersVariable);
  Session session;
  RVGameUpdater updater(session);
  // Hosts cycle 1, 2, 3 while port 6080 is on every other entry, so six entries try each host once
  // with the port and once without: index 0 is files1 with it, index 3 files1 again without.
  EXPECT_EQ(BaseUrls(updater.fileServers),
            (std::vector<std::string>{"http://files1.ravelor.net:6080/", "http://files2.ravelor.net/",
                                      "http://files3.ravelor.net:6080/", "http://files1.ravelor.net/",
                                      "http://files2.ravelor.net:6080/", "http://files3.ravelor.net/"}));
  EXPECT_EQ(BaseUrls(updater.securityServers),
            (std::vector<std::string>{"http://update1.ravelor.net:6080/", "http://update2.ravelor.net/",
                                      "http://update3.ravelor.net:6080/", "http://update1.ravelor.net/",
                                      "http://update2.ravelor.net:6080/", "http://update3.ravelor.net/"}));
  std::set<std::string> hosts(std::begin(kDefaultFileHosts), std::end(kDefaultFileHosts));
  for (const char* host : kDefaultSecurityHosts) EXPECT_EQ(hosts.count(host), 0u) << host;
  for (const ServerGroup* group : {&updater.fileServers, &updater.securityServers}) {
    for (const ServerEntry& entry : *group) EXPECT_EQ(entry.state, ServerState::Untested);
  }
}

TEST(ServerGroups, EnvironmentReplacesEachGroup) {
  struct Case {
    const char* value;
    std::vector<std::string> expected;
  };
  // Items are trimmed and get a closing slash if they lack one. An empty item keeps its slot, a
  // seventh is dropped, and unused slots stay empty instead of falling back to built-in servers.
  const Case cases[] = {
      {"http://127.0.0.1:8080/", {"http://127.0.0.1:8080/", "", "", "", "", ""}},
      {" http://a:1 , https://b/x ,http://c/", {"http://a:1/", "https://b/x/", "http://c/", "", "", ""}},
      {"http://a/,,http://c/", {"http://a/", "", "http://c/", "", "", ""}},
      {"h://1,h://2,h://3,h://4,h://5,h://6,h://7",
       {"h://1/", "h://2/", "h://3/", "h://4/", "h://5/", "h://6/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EnvOverride files(kFileServersVariable, c.value);
    EnvOverride security(kSecurityServersVariable, "http://sec.example/");
    Session session;
    RVGameUpdater updater(session);
    EXPECT_EQ(BaseUrls(updater.fileServers), c.expected);
    EXPECT_EQ(updater.securityServers[0].baseUrl, "http://sec.example/");
    EXPECT_EQ(updater.securityServers[1].baseUrl, "");
  }
  // An empty variable counts as unset.
  EnvOverride files(kFileServersVariable, "");
  Session session;
  // Index 1 tells the two outcomes apart, as a replaced group with fewer than two items would be
  // empty there.
  EXPECT_EQ(RVGameUpdater(session).fileServers[1].baseUrl, "http://files2.ravelor.net/");
}

TEST(Progress, AddProgressStaysWithinZeroAndNinetyNine) {
  struct Case {
    float start, delta, expected;
  };
  // The sum is clamped, not the delta: 90 + 10 gives 99, 5 - 10 gives 0, and adding 0 to 100 still
  // pulls it down to 99.
  const Case cases[] = {
      {0, 10, 10}, {98.5f, 0.25f, 98.75f}, {90, 10, 99}, {50, 200, 99}, {5, -10, 0}, {100, 0, 99}, {0, 0, 0},
  };
  Session session;
  RVGameUpdater updater(session);
  for (const Case& c : cases) {
    updater.SetProgress(c.start);
    EXPECT_FLOAT_EQ(updater.AddProgress(c.delta), c.expected) << c.start << " + " << c.delta;
    EXPECT_FLOAT_EQ(updater.progress, c.expected);
  }
  // Only the adding path stops at 99; a direct set can reach 100.
  updater.SetProgress(100);
  EXPECT_FLOAT_EQ(updater.progress, 100);
}
