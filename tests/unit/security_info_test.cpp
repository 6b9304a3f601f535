/*
 * Checks how a game's security file becomes the latest module sets in the session's configuration,
 * and how an update run fetches those files. The reader tests write a file to a temporary
 * directory, pass it straight to the static reader and inspect the game's sets. The fixture's
 * tests go through an updater and a test server instead, then look at the same sets, the request
 * log and the temporary directory. What was read lives in the session's GlobalConfig, so a fresh
 * one has to be installed before anything is read.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "base/line_pattern.h"
#include "config/session.h"
#include "engine/failure_texts.h"
#include "engine/module_patch.h"
#include "engine/updater.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

// Both are 32 characters long, the length the reader accepts, and they differ, so swapped digest
// fields show up in a comparison.
const std::string kDigest = "0123456789ABCDEF0123456789ABCDEF";
const std::string kTail = "FEDCBA9876543210FEDCBA9876543210";

// Gives the session a new configuration that knows just these games, without loading a list file.
// Platform letter and system identity are fixed, so results do not depend on where the test runs.
// The reference belongs to the configuration installed here; take a new one after each call.
GlobalConfig& FreshConfig(Session& session, const std::vector<std::string>& games) {
  GlobalConfig& config =
      session.ReplaceConfig(std::make_unique<GlobalConfig>('K', OsIdentity{"Unix", 0, 6, 1}, "/nowhere"));
  for (const std::string& abbreviation : games)
    config.supportedGames.push_back(std::make_unique<SupportedGame>(abbreviation, abbreviation, 0));
  return config;
}

// Runs each file text through the reader against an empty configuration and compares the resulting
// sets by position.
TEST(ReadSecurityInformation, ModuleLinesIntoTheGamesSets) {
  struct Expected {
    PlatformLetter letter;
    // A kind that no line gave keeps version -1.
    int32_t clientVersion, agentVersion, serverVersion;
    // The extension follows from the platform letter alone: K gives s64, L so, W dll, V d64, and
    // an unknown letter such as Q gives xxx.
    std::string clientDigest, clientTailDigest, extension;
  };
  struct Case {
    const char* name;
    std::string file;
    std::vector<Expected> sets;
  };
  // Starts with a space so that it can be appended directly to the field before the digests.
  const std::string digests = " " + kDigest + " " + kTail;
  // An empty list of sets means that the text must store nothing. Lines for one platform share one
  // set: the three K lines of the first case fill the client, agent and server versions of a
  // single set, and the two V lines leave one set with version 2 and the later digest.
  const Case cases[] = {
      {"all three kinds amid markup, any line ends",
       "<html><body>\r\n<p> F C K 2345 4040" + digests + "<br>\r\n<p> F A K 12 1A" + digests +
           "\r<!-- x --><p> F S K 3001 0" + digests + "\n",
       {{'K', 2345, 12, 3001, kDigest, kTail, "s64"}}},
      {"marker and letters in any case, text around the match",
       "junk <P> f C L 7 ff" + digests + " trailing",
       {{'L', 7, -1, -1, kDigest, kTail, "so"}}},
      {"lower-case kind matches but stores nothing", "<p> F c K 2345 0" + digests, {}},
      {"lower-case digest is stored as written",
       "<p> F C W 1234 0 " + std::string(32, 'a') + " " + std::string(32, '_'),
       {{'W', 1234, -1, -1, std::string(32, 'a'), std::string(32, '_'), "dll"}}},
      {"unknown platform letter", "<p> F C Q 5 0" + digests, {{'Q', 5, -1, -1, kDigest, kTail, "xxx"}}},
      {"a later line replaces an earlier one",
       "<p> F C V 1 0" + digests + "\n<p> F C V 2 0x1F 11111111111111111111111111111111" + " " + kTail,
       {{'V', 2, -1, -1, "11111111111111111111111111111111", kTail, "d64"}}},
      {"digest of 31 characters", "<p> F C K 1 0 " + kDigest.substr(1) + " " + kTail, {}},
      {"no module line at all", "<html><body>nothing</body></html>", {}},
      {"patch lines beside a module line change none of its fields",
       "<p> F C K 2345 0" + digests + "<br>\n" + PatchLine('K', {'C', 2345, 2344, 10, kTail, kTail, kTail}) +
           "<br>\n" + PatchLine('K', {'A', 12, 11, 10, kTail, kTail, kTail}) + "<br>\n",
       {{'K', 2345, -1, -1, kDigest, kTail, "s64"}}},
      {"a patch line alone makes no set", PatchLine('W', {'C', 2, 1, 10, kTail, kTail, kTail}), {}},
  };
  TempDir dir;
  Session session;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a new configuration, sets read by the case before would still be there and be
    // counted.
    FreshConfig(session, {"bf2"});
    WriteFile(dir.file("rvsecsv.htm"), c.file);
    // True also for the cases that store nothing: finding no module line is not a failure.
    EXPECT_TRUE(RVGameUpdater::ReadSecurityInformation(session.Config(), "bf2", dir.file("rvsecsv.htm")));
    const auto& sets = session.Config().FindGame("bf2")->latestModules;
    // Has to stop the test on a mismatch, because the loop below indexes the expected sets by the
    // actual count.
    ASSERT_EQ(sets.size(), c.sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
      const LatestModuleSet& s = *sets[i];
      const Expected& e = c.sets[i];
      EXPECT_EQ(s.platformLetter, e.letter);
      EXPECT_EQ(s.clientVersion, e.clientVersion);
      EXPECT_EQ(s.agentVersion, e.agentVersion);
      EXPECT_EQ(s.serverVersion, e.serverVersion);
      EXPECT_EQ(s.clientDigest, e.clientDigest);
      EXPECT_EQ(s.clientTailDigest, e.clientTailDigest);
      EXPECT_EQ(s.libraryExtension, e.extension);
    }
  }
}

// Patch lines are listed with the set of their platform wherever that set's
// module lines are, and a later file's list replaces an earlier one's. No
// patch line, whatever its letters' case, matches the module-line pattern.
TEST(ReadSecurityInformation, PatchLinesAreListedWithTheirSetAndMatchNoModuleLine) {
  // Just the middle digest is kDigest, so the fromDigest check below fails if the reader takes a
  // neighbouring field.
  const ModulePatch patch{'C', 2346, 2345, 4321, kTail, kDigest, kTail};
  const std::string line = PatchLine('K', patch);
  EXPECT_EQ(line, "<p> rvpatch C K 2346 2345 4321 " + kTail + " " + kDigest + " " + kTail);
  const LinePattern moduleLine(
      "<p> F ([a-zA-Z]) ([a-zA-Z]) ([0-9]+) ([0-9a-zA-Z]+) ([0-9a-fA-f]{32}) ([0-9a-fA-f]{32})");
  // The second line has F as its platform letter, which puts the module lines' marker letter
  // inside a patch line. The loop takes copies, since each one is upper-cased below.
  for (std::string variant : {line, PatchLine('F', {'A', 1, 0, 0, kDigest, kDigest, kDigest})}) {
    EXPECT_FALSE(moduleLine.Search(variant)) << variant;
    for (char& c : variant) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(moduleLine.Search(variant)) << variant;
  }

  TempDir dir;
  Session session;
  FreshConfig(session, {"bf2"});
  // The K patch line stands before the module line that makes its set, so listing it must not
  // depend on the order of lines.
  WriteFile(dir.file("rvsecsv.htm"),
            line + "<br>\n" + PatchLine('L', patch) + "\n<p> F C K 2346 0 " + kDigest + " " + kTail + "\n");
  ASSERT_TRUE(RVGameUpdater::ReadSecurityInformation(session.Config(), "bf2", dir.file("rvsecsv.htm")));
  // This pointer is used again after the second read below, which therefore has to update the K
  // set in place rather than replace it.
  const LatestModuleSet* set = session.Config().FindGame("bf2")->FindLatestModules('K');
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->patches.size(), 1u);  // the "L" line has no set
  EXPECT_EQ(set->patches[0].fromVersion, 2345);
  EXPECT_EQ(set->patches[0].size, 4321u);
  EXPECT_EQ(set->patches[0].fromDigest, kDigest);
  // The same module line without its patch line: the version is unchanged, yet the old patch list
  // must go.
  WriteFile(dir.file("rvsecsv.htm"), "<p> F C K 2346 0 " + kDigest + " " + kTail + "\n");
  ASSERT_TRUE(RVGameUpdater::ReadSecurityInformation(session.Config(), "bf2", dir.file("rvsecsv.htm")));
  EXPECT_TRUE(set->patches.empty());
}

// The result tells whether the file could be read, not whether something was stored: an unknown
// game returns true and leaves the other game's sets empty.
TEST(ReadSecurityInformation, MissingFileAndUnknownGame) {
  TempDir dir;
  Session session;
  FreshConfig(session, {"bf2"});
  EXPECT_FALSE(RVGameUpdater::ReadSecurityInformation(session.Config(), "bf2", dir.file("absent.htm")));
  WriteFile(dir.file("rvsecsv.htm"), "<p> F C K 1 0 " + kDigest + " " + kTail);
  EXPECT_TRUE(RVGameUpdater::ReadSecurityInformation(session.Config(), "cod4", dir.file("rvsecsv.htm")));
  EXPECT_TRUE(session.Config().FindGame("bf2")->latestModules.empty());
}

// A session with configured games and a server publishing their security files. Member order
// matters: the server must exist before the override that holds its address, and the temporary
// directory before the one that holds its path. Destruction runs in reverse, so both variables are
// restored first.
class FetchSecurityTest : public ::testing::Test {
 protected:
  FetchSecurityTest() {
    Timing t = ShortNetworkTiming();
    t.securityFilePause = Timing::ms(0);
    timing = std::make_unique<ScopedTiming>(t);
    GlobalConfig& config = FreshConfig(session, {"bf2", "cod4"});
    // bf2 is configured twice, to show that downloads go by game and not by configured entry.
    for (const char* entry : {"bf2", "cod4", "bf2"})
      config.AddConfiguredGame(std::make_unique<ConfiguredGame>(entry, "/games/" + std::string(entry) + "/"));
    // The files differ in kind and version, so a file read into the wrong game would be noticed.
    server.AddFile("downloads/bf2/rvsecsv.htm", "<p> F C K 2345 0 " + kDigest + " " + kTail);
    server.AddFile("downloads/cod4/rvsecsv.htm", "<p> F A K 12 0 " + kDigest + " " + kTail);
  }

  // The security file requests in the order the server got them, leaving out other targets.
  std::vector<std::string> SecurityRequests() const {
    std::vector<std::string> found;
    for (const std::string& target : server.Targets())
      if (target.find("rvsecsv") != std::string::npos) found.push_back(target);
    return found;
  }

  Session session;
  std::unique_ptr<ScopedTiming> timing;
  UpdateServer server;
  EnvOverride servers{"RVSETUP_SECURITY_SERVERS", server.BaseUrl()};
  TempDir systemTemp;
  EnvOverride tmpdir{"TMPDIR", systemTemp.path()};
  std::string errorText;
};

// The server has only the plain files, so each game costs two requests: the ".zip" form first,
// then the plain path. Three configured entries thus give four requests, not six.
TEST_F(FetchSecurityTest, OneDownloadPerGameOncePerProcess) {
  std::vector<std::string> texts;
  RVGameUpdater updater(session);
  ASSERT_EQ(updater.FetchSecurityInformation(nullptr, errorText), 0);
  const std::vector<std::string> expected = {"/downloads/bf2/rvsecsv.htm.zip", "/downloads/bf2/rvsecsv.htm",
                                             "/downloads/cod4/rvsecsv.htm.zip",
                                             "/downloads/cod4/rvsecsv.htm"};
  EXPECT_EQ(SecurityRequests(), expected);
  EXPECT_FLOAT_EQ(updater.progress, 10.0f);
  const GlobalConfig& config = session.Config();
  EXPECT_TRUE(config.securityInfoFetched);
  EXPECT_EQ(config.FindGame("bf2")->FindLatestModules('K')->clientVersion, 2345);
  EXPECT_EQ(config.FindGame("cod4")->FindLatestModules('K')->agentVersion, 12);
  EXPECT_TRUE(fs::is_empty(systemTemp.path()));

  server.ClearLog();
  // A new updater on the same session sends nothing, because the fetched flag is kept in the
  // configuration and not in the updater.
  RVGameUpdater second(session);
  EXPECT_EQ(second.FetchSecurityInformation(nullptr, errorText), 0);
  EXPECT_TRUE(SecurityRequests().empty());
}

// bf2 comes first in the configured order, so its file has been read by the time cod4's is found
// missing. Its set stays, but the fetched flag is not set.
TEST_F(FetchSecurityTest, MissingFileStopsTheFetchAndKeepsWhatWasRead) {
  fs::remove(server.root() + "/downloads/cod4/rvsecsv.htm");
  RVGameUpdater updater(session);
  EXPECT_EQ(updater.FetchSecurityInformation(nullptr, errorText), UpdateResult::FileMissing);
  // The error names the plain address, not the ".zip" form tried before it.
  EXPECT_EQ(errorText, MissingFileText(server.Url("downloads/cod4/rvsecsv.htm")));
  const GlobalConfig& config = session.Config();
  EXPECT_FALSE(config.securityInfoFetched);
  EXPECT_EQ(config.FindGame("bf2")->FindLatestModules('K')->clientVersion, 2345);
  EXPECT_TRUE(fs::is_empty(systemTemp.path()));
}

}  // namespace
