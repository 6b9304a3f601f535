/*
 * Tests how RVGameUpdater turns a relative path into download URLs and how it picks the base
 * server for them. UpdaterFor() gives the file and the security group the same servers. A call
 * that builds a list then walks its group in order, probes entries until one counts as reachable,
 * and stores a state per entry that later calls reuse. The tests script the answers of a local
 * UpdateServer, then compare the lists, the stored states and the logged requests. That log grows
 * through a whole test, so expected targets and counts include the earlier calls.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "config/session.h"
#include "engine/updater.h"
#include "support/scoped_timing.h"
#include "support/update_server.h"

namespace {

using Urls = std::vector<std::string>;

class UrlListTest : public ::testing::Test {
 protected:
  // Both groups set to the given comma-separated base URLs.
  std::unique_ptr<RVGameUpdater> UpdaterFor(const std::string& servers) {
    // The overrides are local objects that end with this function, so nothing after it may count
    // on the two variables being set.
    EnvOverride files(kFileServersVariable, servers);
    EnvOverride security(kSecurityServersVariable, servers);
    return std::make_unique<RVGameUpdater>(session);
  }

  // Matches the whole target exactly and counts from the start of the test, so a second walk shows
  // up as 2 and not as 1.
  long ProbesOf(const std::string& target) const {
    const Urls targets = server.Targets();
    return std::count(targets.begin(), targets.end(), target);
  }

  Session session;
  // Members are built in this order and destroyed in reverse, so the short timing is in place
  // before the server starts and until after it is gone.
  ScopedTiming timing{ShortNetworkTiming()};
  UpdateServer server;
  std::string refused = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/";
  // A label longer than 63 characters: the resolver rejects the name without
  // asking any name server.
  std::string unresolvable = "http://" + std::string(70, 'x') + ".invalid:6080/";
};

TEST_F(UrlListTest, ListHoldsTheZipFormFirstThenThePath) {
  auto updater = UpdaterFor(server.BaseUrl());
  // The zip form is first and the plain path last, which is why the other tests look at front() or
  // back() to see which server was chosen.
  EXPECT_EQ(updater->BuildSecurityUrlList("downloads/rvgame.htm"),
            (Urls{server.Url("downloads/rvgame.htm.zip"), server.Url("downloads/rvgame.htm")}));
  EXPECT_EQ(updater->BuildFileUrlList("downloads/cs/rvcl_12.htm"),
            (Urls{server.Url("downloads/cs/rvcl_12.htm.zip"), server.Url("downloads/cs/rvcl_12.htm")}));
  // A path that already ends in ".zip" gets a second one.
  EXPECT_EQ(
      updater->BuildSecurityUrlList("downloads/K/gui/rvsetup_33.zip"),
      (Urls{server.Url("downloads/K/gui/rvsetup_33.zip.zip"), server.Url("downloads/K/gui/rvsetup_33.zip")}));
  // One probe per group; the probe is a plain HTTP/1.0 GET without User-Agent.
  const std::vector<LoggedRequest> requests = server.Requests();
  // Three lists were built but only two probes sent: the second security list reused the state its
  // group had already stored.
  ASSERT_EQ(requests.size(), 2u);
  for (const LoggedRequest& probe : requests) {
    EXPECT_EQ(probe.requestLine, "GET / HTTP/1.0");
    EXPECT_EQ(probe.Header("Host"), server.HostPort());
    EXPECT_FALSE(probe.HasHeader("User-Agent"));
  }
}

TEST_F(UrlListTest, ProbeRulesOfTheTwoGroups) {
  // The probed entry answers "/" as scripted; the second entry always answers.
  struct Case {
    const char* behaviour;
    ServerState file;
    ServerState security;
  };
  // For the file group any reaction counts, even a closed connection, and only silence fails. The
  // security group also turns down 404, 505 and a hangup, but accepts redirects and an answer
  // without a status line.
  const Case cases[] = {
      {"status=200", ServerState::Reachable, ServerState::Reachable},
      {"status=301", ServerState::Reachable, ServerState::Reachable},
      {"status=302", ServerState::Reachable, ServerState::Reachable},
      {"status=404", ServerState::Reachable, ServerState::Unreachable},
      {"status=505", ServerState::Reachable, ServerState::Unreachable},
      {"nostatus", ServerState::Reachable, ServerState::Reachable},
      {"barelf status=200", ServerState::Reachable, ServerState::Reachable},
      {"hangup", ServerState::Reachable, ServerState::Unreachable},
      {"silent", ServerState::Unreachable, ServerState::Unreachable},
  };
  // The fallback is a directory on the same server, so scripting "/" leaves it alone. With
  // "hangup" the file list ends in the base URL plus "f", the security list in the fallback plus
  // "s".
  const std::string fallback = server.Url("fallback/");
  server.AddFile("fallback/index", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    server.Script("/", c.behaviour);
    // States live in the updater, so each case needs a new one. A reused updater would skip the
    // probe and repeat the previous result.
    auto updater = UpdaterFor(server.BaseUrl() + "," + fallback);
    const Urls files = updater->BuildFileUrlList("f");
    const Urls security = updater->BuildSecurityUrlList("s");
    EXPECT_EQ(updater->fileServers[0].state, c.file);
    EXPECT_EQ(updater->securityServers[0].state, c.security);
    EXPECT_EQ(files.back(), (c.file == ServerState::Reachable ? server.BaseUrl() : fallback) + "f");
    EXPECT_EQ(security.back(), (c.security == ServerState::Reachable ? server.BaseUrl() : fallback) + "s");
  }
}

TEST_F(UrlListTest, WalkFailsOverInOrderAndKeepsWhatItLearned) {
  server.Script("/a/", "status=404");
  server.AddFile("b/index", "");
  // The double comma makes an empty entry that still takes an index, so "a/" is entry 3 and "b/"
  // entry 4.
  auto updater = UpdaterFor(refused + "," + unresolvable + ",," + server.Url("a/") + "," + server.Url("b/"));

  EXPECT_EQ(updater->BuildSecurityUrlList("x").back(), server.Url("b/x"));
  const ServerGroup& group = updater->securityServers;
  EXPECT_EQ(group[0].state, ServerState::Unreachable);  // refused
  EXPECT_EQ(group[1].state, ServerState::Untested);     // name did not resolve
  EXPECT_EQ(group[2].state, ServerState::Untested);     // empty entry, skipped
  EXPECT_EQ(group[3].state, ServerState::Unreachable);  // 404
  EXPECT_EQ(group[4].state, ServerState::Reachable);
  // The refused, unresolvable and empty entries never reach this server, so its log holds just the
  // last two probes, in list order.
  EXPECT_EQ(server.Targets(), (Urls{"/a/", "/b/"}));

  // The reachable server serves later lists without new probes, even after
  // it stops answering.
  server.Script("/b/", "silent");
  EXPECT_EQ(updater->BuildSecurityUrlList("y").back(), server.Url("b/y"));
  EXPECT_EQ(server.Targets(), (Urls{"/a/", "/b/"}));

  // The file group has its own states: there a 404 answer is good enough.
  EXPECT_EQ(updater->BuildFileUrlList("z").back(), server.Url("a/z"));
  // The file group walks from its own first entry and finds the refused one again. It stops at
  // entry 3, whose 404 had sent the security group on to entry 4.
  EXPECT_EQ(updater->fileServers[0].state, ServerState::Unreachable);
  EXPECT_EQ(updater->fileServers[3].state, ServerState::Reachable);
}

TEST_F(UrlListTest, GroupIsResetAfterAWalkThatFindsNothing) {
  server.Script("/a/", "status=404");
  auto updater = UpdaterFor(refused + "," + server.Url("a/"));

  // Neither entry will do for the security group: one refuses the connection, the other answers
  // 404. The result is an empty list.
  EXPECT_TRUE(updater->BuildSecurityUrlList("x").empty());
  for (const ServerEntry& entry : updater->securityServers) EXPECT_EQ(entry.state, ServerState::Untested);
  EXPECT_EQ(ProbesOf("/a/"), 1);

  // Every entry is probed again on the next call; now the server answers.
  server.Unscript("/a/");
  server.AddFile("a/index", "");
  EXPECT_EQ(updater->BuildSecurityUrlList("x").back(), server.Url("a/x"));
  // The second probe shows that the reset took effect. Had "a/" stayed Unreachable, the walk would
  // have passed over it and the count would still be 1.
  EXPECT_EQ(ProbesOf("/a/"), 2);
  // This walk found a server, so its states are kept, including the failure of entry 0.
  EXPECT_EQ(updater->securityServers[0].state, ServerState::Unreachable);
}

TEST_F(UrlListTest, ProbesGoThroughTheProxy) {
  UpdateServer proxy(UpdateServer::Mode::Proxy);
  session.Config().proxy = proxy.HostPort();
  // The ".example" domain is reserved and leads to no real host, so only the proxy can answer
  // these probes.
  auto updater = UpdaterFor("http://mirror.example:6080/");

  EXPECT_EQ(updater->BuildSecurityUrlList("x").front(), "http://mirror.example:6080/x.zip");
  EXPECT_EQ(updater->BuildFileUrlList("y").front(), "http://mirror.example:6080/y.zip");
  // A proxy is sent the full URL as the request target, not just "/". There are two probes because
  // each group sends its own.
  EXPECT_EQ(proxy.Targets(), (Urls{"http://mirror.example:6080/", "http://mirror.example:6080/"}));
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
