// What every engine test against a published mirror holds: the loopback
// update server that both server groups point at, a work directory, and a
// system temporary directory of the test's own (the engine's "rvs" files
// land there, so a test can see that none is left). Test fixtures derive
// from it beside ::testing::Test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/mirror_publish.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/update_server.h"

class LoopbackMirror {
 public:
  // Writes the tree the publisher makes from the manifest into the server's root.
  void Publish(const std::string& manifestText) {
    ASSERT_EQ(PublishTestMirror(manifestText, work.path(), server.root()), "");
  }
  // A file of the served tree, below its "downloads" directory.
  std::string Served(const std::string& file) const { return server.root() + "/downloads/" + file; }

  UpdateServer server;
  EnvOverride securityServers{"RVSETUP_SECURITY_SERVERS", server.BaseUrl()};
  EnvOverride fileServers{"RVSETUP_FILE_SERVERS", server.BaseUrl()};
  TempDir work;
  TempDir systemTemp;
  EnvOverride tmpdir{test_platform::kTempVariable, systemTemp.path()};
};
