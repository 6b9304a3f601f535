/*
 * Checks how an installed game's module files under its rv directory become version numbers and
 * digests, how those are shown as text, and how they decide whether an update is needed. Most
 * tests build a game in a temporary directory, let ReadInstalledVersions fill the fields of a
 * ConfiguredGame from it, and compare the result with a row of a case table. VersionsOf and
 * NeedsOf gather five results into one small struct, so a single failed comparison shows all five
 * values. Published sets, environment overrides and timing limits must be in place before the
 * read, and the read must come before NeedsOf. The text test and the per-user copy test fill the
 * fields by hand instead, so file reading plays no part in them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "base/digest.h"
#include "config/module_kind.h"
#include "config/module_reading.h"
#include "config/session.h"
#include "config/written_modules.h"
#include "support/game_plan.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
namespace mods = test_modules;

namespace {

// The order matters: index i here belongs to the same module as entry i of the digest arrays in
// the first test, and it follows the field order of Versions. Index 1, rvcls, is therefore the
// server's copy of the client.
const char* const kFixedNames[] = {"rvcl", "rvcls", "rvag", "rvags", "rvsv"};

// The cases fill this with a bare brace list, so moving a field would silently change what every
// expected row means. A module from which no version could be read is expected as -1, not 0.
struct Versions {
  int32_t client, serverClient, agent, serverAgent, server;
  bool operator==(const Versions& o) const {
    return client == o.client && serverClient == o.serverClient && agent == o.agent &&
           serverAgent == o.serverAgent && server == o.server;
  }
};

Versions VersionsOf(const ConfiguredGame& g) {
  return {g.clientVersion, g.serverClientVersion, g.agentVersion, g.serverAgentVersion, g.serverVersion};
}

// EXPECT_EQ finds this by the namespace of Versions, so it has to stay in the same one. Without it
// a failure would show raw bytes instead of something like "2345,-1,12,-1,-1".
std::ostream& operator<<(std::ostream& out, const Versions& v) {
  return out << v.client << "," << v.serverClient << "," << v.agent << "," << v.serverAgent << ","
             << v.server;
}

TEST(ReadInstalledVersions, LoadsEachModuleAndDigestsIt) {
  Session session;
  // A marker among the module names: a case that gives it gets a directory at the place where the
  // library file would be. It is a std::string so that comparing it with the map's values compares
  // text, not pointers.
  const std::string kDirectory = "<directory>";
  struct Case {
    const char* name;
    std::map<std::string, std::string> modules;  // fixed name -> test module
    Versions versions;
    const char* clientText;
    const char* serverText;
    // Rows that leave this off keep true; only the case about the missing separator sets it.
    bool pathEndsWithSeparator = true;
  };
  // The client text needs both a client and an agent, so a client alone reads "Not Installed". The
  // server text needs only the server, and its missing parts are printed as they are: "(v3.001 |
  // A-1 | C0.-01)". In the last case a client module lies under the agent's name and a server
  // module under the server's agent's name; both are valid libraries, yet each must give -1.
  const Case cases[] = {
      {"no rv directory", {}, {-1, -1, -1, -1, -1}, "Not Installed", "Not Installed"},
      {"every module",
       {{"rvcl", mods::kClient2345},
        {"rvcls", mods::kClient2346},
        {"rvag", mods::kAgent12},
        {"rvags", mods::kAgent13},
        {"rvsv", mods::kServer3001}},
       {2345, 2346, 12, 13, 3001},
       "(v2.345 | A12)",
       "(v3.001 | A13 | C2.346)"},
      {"game path without a separator at its end",
       {{"rvcl", mods::kClient2346}, {"rvag", mods::kAgent13}},
       {2346, -1, 13, -1, -1},
       "(v2.346 | A13)",
       "Not Installed",
       false},
      {"fallback entry points",
       {{"rvcl", mods::kClientFallback2345},
        {"rvcls", mods::kClientFallback2345},
        {"rvag", mods::kAgentFallback12},
        {"rvags", mods::kAgentFallback12},
        {"rvsv", mods::kServerFallback3001}},
       {2345, 2345, 12, 12, 3001},
       "(v2.345 | A12)",
       "(v3.001 | A12 | C2.345)"},
      {"entry point before fallback",
       {{"rvcl", mods::kClientDecoy2345}, {"rvcls", mods::kClientDecoy2345}, {"rvag", mods::kAgent12}},
       {2345, 2345, 12, -1, -1},
       "(v2.345 | A12)",
       "Not Installed"},
      {"client without agent",
       {{"rvcl", mods::kClient2345}},
       {2345, -1, -1, -1, -1},
       "Not Installed",
       "Not Installed"},
      {"server alone",
       {{"rvsv", mods::kServer3001}},
       {-1, -1, -1, -1, 3001},
       "Not Installed",
       "(v3.001 | A-1 | C0.-01)"},
      {"files that give no version",
       {{"rvcl", mods::kUnresolved},
        {"rvcls", mods::kNotALibrary},
        {"rvag", mods::kClient2345},
        {"rvags", mods::kServer3001},
        {"rvsv", kDirectory}},
       {-1, -1, -1, -1, -1},
       "Not Installed",
       "Not Installed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // With an empty map this loop creates nothing, so even the rv directory is missing when the
    // game is read.
    for (const auto& [fixed, module] : c.modules) {
      const std::string target = dir.file("rv/" + fixed + "." + mods::kSystemLibraryExtension);
      if (module == kDirectory)
        fs::create_directories(target);
      else
        mods::InstallTestModule(module, target);
    }
    ConfiguredGame game("bf2", c.pathEndsWithSeparator ? dir.path() + "/" : dir.path());
    game.ReadInstalledVersions(session.Config());
    EXPECT_EQ(VersionsOf(game), c.versions);
    EXPECT_EQ(game.ClientVersionText(), c.clientText);
    EXPECT_EQ(game.ServerVersionText(), c.serverText);

    const std::string* whole[] = {&game.clientDigest, &game.serverClientDigest, &game.agentDigest,
                                  &game.serverAgentDigest, &game.serverDigest};
    const std::string* tail[] = {&game.clientTailDigest, &game.serverClientTailDigest, &game.agentTailDigest,
                                 &game.serverAgentTailDigest, &game.serverTailDigest};
    // Digests do not depend on whether a version was found. A file that is no library still gets
    // both digests while its version stays -1, whereas a missing file or a directory in its place
    // must leave both empty.
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(kFixedNames[i]);
      const std::string file =
          dir.file(std::string("rv/") + kFixedNames[i] + "." + mods::kSystemLibraryExtension);
      const bool regularFile = fs::is_regular_file(file);
      EXPECT_EQ(*whole[i], FileDigest(file, 0));
      EXPECT_EQ(*tail[i], FileDigest(file, 1));
      EXPECT_EQ(whole[i]->empty(), !regularFile);
      EXPECT_EQ(tail[i]->empty(), !regularFile);
    }
  }
}

// A replaced module must be read afresh: every library is unloaded after use.
TEST(ReadInstalledVersions, SeesReplacedModules) {
  // One ConfiguredGame is read three times on purpose: each read has to overwrite what the one
  // before left in the fields.
  Session session;
  TempDir dir;
  ConfiguredGame game("bf2", dir.path() + "/");
  // One call also installs the server's copies, which is why the client and agent versions appear
  // twice in the expected values.
  mods::InstallGameModules(dir.path(), mods::kClient2345, mods::kAgent12, mods::kServer3001);
  game.ReadInstalledVersions(session.Config());
  EXPECT_EQ(VersionsOf(game), (Versions{2345, 2345, 12, 12, 3001}));
  mods::InstallGameModules(dir.path(), mods::kClient2346, mods::kAgent13, mods::kServer3002);
  game.ReadInstalledVersions(session.Config());
  EXPECT_EQ(VersionsOf(game), (Versions{2346, 2346, 13, 13, 3002}));
  // Compared with the source module rather than the installed file, which shows that the digest
  // belongs to the second set and was not kept from the first read.
  EXPECT_EQ(game.clientDigest, FileDigest(mods::Path(mods::kClient2346), 0));
  // With the directory gone the fields must fall back to -1 and an empty digest; keeping 2346 here
  // would report a module that no longer exists.
  fs::remove_all(dir.file("rv"));
  game.ReadInstalledVersions(session.Config());
  EXPECT_EQ(VersionsOf(game), (Versions{-1, -1, -1, -1, -1}));
  EXPECT_EQ(game.clientDigest, "");
}

// Digests noted for a module file this process wrote stand in for reading it
// only while the file is the one noted; the library is loaded either way.
TEST(ReadInstalledVersions, TakesNotedDigestsOnlyForTheFileAsNoted) {
  Session session;
  // Invented values that differ from the file's real digests, so the comparison at the end shows
  // whether the noted pair or the file itself was used.
  const FileDigestPair noted{std::string(32, 'A'), std::string(32, 'B')};
  struct Case {
    const char* name;
    // Runs after the digests are noted and before the game is read, which is the span in which a
    // noted file can become another one.
    std::function<void(const std::string& file)> change;
    bool takesNoted;
  };
  const Case cases[] = {
      {"unchanged", [](const std::string&) {}, true},
      {"grown in place", [](const std::string& file) { std::ofstream(file, std::ios::app) << "more"; },
       false},
      {"replaced by rename",
       [](const std::string& file) {
         // The new file has the same name and the same bytes, but it is not the file that was
         // noted, so equal content alone must not be enough to accept the noted digests.
         fs::copy_file(file, file + ".new");
         fs::rename(file + ".new", file);
       },
       false},
      {"time changed",
       [](const std::string& file) {
         // Only the time moves, one hour back; size and bytes stay as noted. That difference alone
         // must lead to a fresh digest.
         fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Noted under the name the reader gives the file (the system's separators).
    const std::string file = dir.path() + test_platform::kSeparator + test_platform::Here("rv/rvcl.so");
    mods::InstallTestModule(mods::kClient2345, file);
    WrittenModules written;
    written.Note(file, noted);
    c.change(file);
    ConfiguredGame game("bf2", dir.path() + test_platform::kSeparator);
    game.ReadInstalledVersions(session.Config(), &written);
    // Expected in every case, also after four bytes were appended: the version comes from loading
    // the library, and noted digests replace only the digest work.
    EXPECT_EQ(game.clientVersion, 2345);
    EXPECT_EQ(game.clientDigest, c.takesNoted ? noted.whole : FileDigest(file, 0));
    EXPECT_EQ(game.clientTailDigest, c.takesNoted ? noted.tail : FileDigest(file, 1));
  }
}

// A module's code runs only where its digests do not tell its version, only
// when no other user could have written the file or a directory above it,
// and only in a copy of the program that may crash or hang without harm.
TEST(ReadInstalledVersions, RunsModuleCodeOnlyWhereItMust) {
  struct Case {
    const char* name;
    const char* client;  // installed as rv/rvcl
    // Changes the game directory (and the client file in it) before reading.
    std::function<void(const std::string& game, const std::string& client)> prepare;
    // The marker module itself would answer 2347, so the result tells who was asked: 2399 can only
    // come from the published set, 2347 only from running the module.
    bool published;  // the client's digests are in the game's newest set, as version 2399
    int32_t version;
    const char* log;     // what the module recorded: its loading and its call
    // The agent lies in the same directory as the client and is never published, so it shows how
    // far a refusal reaches. A writable game or rv directory makes it -1 too, while a fault of the
    // client file alone leaves it at 12.
    int32_t agent = 12;  // rv/rvag, an agent module that is never published here
  };
  auto nothing = [](const std::string&, const std::string&) {};
  // An empty log is as important as the version: it shows that the marker module was not even
  // loaded, since it writes a line on loading and another when called. In the sticky case the
  // directory is open to all, but the sticky bit keeps other users from renaming or removing
  // entries they do not own, so the module is still asked.
  const Case cases[] = {
      {"unknown and out of other users' reach: asked", mods::kMarkerClient2347, nothing, false, 2347,
       "load 2347\ncb 2347\n"},
      {"published digests: the set's version, nothing loaded", mods::kMarkerClient2347, nothing, true, 2399,
       ""},
      {"crashes when asked", mods::kCrashingClient, nothing, false, -1, ""},
      {"never answers", mods::kHangingClient, nothing, false, -1, ""},
#ifndef _WIN32
      {"group-writable rv directory", mods::kMarkerClient2347,
       [](const std::string& game, const std::string&) { fs::permissions(game + "/rv", fs::perms(0775)); },
       false, -1, "", -1},
      {"game directory writable by others", mods::kMarkerClient2347,
       [](const std::string& game, const std::string&) { fs::permissions(game, fs::perms(0757)); }, false, -1,
       "", -1},
      {"module file writable by its group", mods::kMarkerClient2347,
       [](const std::string&, const std::string& client) { fs::permissions(client, fs::perms(0664)); }, false,
       -1, ""},
      {"link to a module in a group-writable directory", mods::kMarkerClient2347,
       [](const std::string& game, const std::string& client) {
         // The client is moved into a directory its group can write to, and a link takes its old
         // place. The rv directory keeps its permissions, so the agent still gives 12; the client
         // must be refused because of where the link leads.
         fs::create_directories(game + "/open");
         fs::rename(client, game + "/open/planted.so");
         fs::permissions(game + "/open", fs::perms(0775));
         fs::create_symlink(game + "/open/planted.so", client);
       },
       false, -1, ""},
      {"sticky directory writable by all above it: asked", mods::kMarkerClient2347,
       [](const std::string& game, const std::string&) { fs::permissions(game, fs::perms(01777)); }, false,
       2347, "load 2347\ncb 2347\n"},
      {"refused, but the published digests still tell", mods::kMarkerClient2347,
       [](const std::string& game, const std::string&) { fs::permissions(game + "/rv", fs::perms(0777)); },
       true, 2399, "", -1},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // With remembering switched off, each result has to come from the read made in this case.
    EnvOverride cache{"RVSETUP_MODULE_CACHE", "off"};
    // The file lies beside the game directory, not in it, so the permission changes made by a case
    // do not affect it. It appears only if a module writes to it.
    EnvOverride log{"RVTEST_MODULE_LOG", dir.file("calls.log")};
    Timing timing;
    // The case is picked by its name, so renaming "never answers" in the table would make it wait
    // the full 20 seconds. The short limit of 300 ms keeps the hanging case quick, and the long
    // one keeps a slow machine from turning a module that does answer into a -1.
    timing.moduleProbeLimit = Timing::ms(std::string(c.name) == "never answers" ? 300 : 20000);
    ScopedTiming limit(timing);
    Session session;
    if (c.published) {
      auto g = std::make_unique<SupportedGame>("bf2", "Example Game", 0);
      // The digests are taken from the source module, so they match the installed copy, while the
      // version 2399 deliberately does not match what the module says.
      g->SetLatestModule(session.Config().platformLetter, 'C', 2399, FileDigest(mods::Path(c.client), 0),
                         FileDigest(mods::Path(c.client), 1));
      session.Config().supportedGames.push_back(std::move(g));
    }
    const std::string game = dir.file("game");
    const std::string client = game + "/rv/rvcl." + mods::kSystemLibraryExtension;
    mods::InstallGameModules(game, "", mods::kAgent12, "");
    // The client goes in on its own because it is the file the cases vary. It has to be there
    // before prepare runs, as some cases change its permissions or move it.
    mods::InstallTestModule(c.client, client);
    c.prepare(game, client);

    ConfiguredGame configured("bf2", game + "/");
    configured.ReadInstalledVersions(session.Config());
    EXPECT_EQ(configured.clientVersion, c.version);
    // The digests are expected even where running the module was refused, or where it crashed or
    // hung: reading the bytes does not require running the code.
    EXPECT_EQ(configured.clientDigest, FileDigest(mods::Path(c.client), 0));
    EXPECT_EQ(configured.clientTailDigest, FileDigest(mods::Path(c.client), 1));
    EXPECT_EQ(configured.agentVersion, c.agent);
    EXPECT_EQ(FileExists(dir.file("calls.log")) ? ReadFile(dir.file("calls.log")) : "", c.log);
    fs::permissions(game, fs::perms(0755));  // so that the directory can go
  }
}

TEST(VersionTexts, FormatsThousandthsAsTheyAre) {
  struct Case {
    Versions v;
    const char* clientText;
    const char* serverText;
  };
  // The number is split into thousands and a remainder padded to three places, so 7 becomes 0.007
  // and 12345 becomes 12.345. Division rounds toward zero and the sign stays on the remainder: -1
  // gives 0 and "-01", -1234 gives -1 and "-234". The client text needs client and agent both
  // above zero; the server text needs only the server above zero and shows a 0 or -1 in its other
  // parts unchanged.
  const Case cases[] = {
      {{2345, 2346, 12, 13, 3001}, "(v2.345 | A12)", "(v3.001 | A13 | C2.346)"},
      {{1000, 7, 1, 0, 1}, "(v1.000 | A1)", "(v0.001 | A0 | C0.007)"},
      {{12345, -1, 99999, -1, 3001}, "(v12.345 | A99999)", "(v3.001 | A-1 | C0.-01)"},
      {{-1234, -1, 5, -1, 0}, "Not Installed", "Not Installed"},
      {{0, -1, 12, -1, -1}, "Not Installed", "Not Installed"},
      {{2345, 2345, 0, 12, 3001}, "Not Installed", "(v3.001 | A12 | C2.345)"},
      {{2345, -1234, -1, 12, 4000}, "Not Installed", "(v4.000 | A12 | C-1.-234)"},
  };
  for (const Case& c : cases) {
    // These cases have no names, so the two expected texts identify the row in a failure message.
    SCOPED_TRACE(c.clientText + std::string(" / ") + c.serverText);
    ConfiguredGame game("bf2", "/games/");
    game.clientVersion = c.v.client;
    game.serverClientVersion = c.v.serverClient;
    game.agentVersion = c.v.agent;
    game.serverAgentVersion = c.v.serverAgent;
    game.serverVersion = c.v.server;
    EXPECT_EQ(game.ClientVersionText(), c.clientText);
    EXPECT_EQ(game.ServerVersionText(), c.serverText);
  }
}

// Which of the five tests are true, in the order client, server's client,
// agent, server's agent, server.
struct Needs {
  bool client, serverClient, agent, serverAgent, server;
  bool operator==(const Needs& o) const {
    return client == o.client && serverClient == o.serverClient && agent == o.agent &&
           serverAgent == o.serverAgent && server == o.server;
  }
};

// Names each value, because five bare bools would be hard to tell apart in a failure: an outdated
// agent shows as "agent 1" among zeros.
std::ostream& operator<<(std::ostream& out, const Needs& n) {
  return out << "client " << n.client << ", server's client " << n.serverClient << ", agent " << n.agent
             << ", server's agent " << n.serverAgent << ", server " << n.server;
}

// Asks about each module file separately and also checks that the overall answer is true exactly
// when at least one of the five is. The client and agent each have a server copy, which is looked
// up and dereferenced here; the server module is asked about only through its primary file.
Needs NeedsOf(const GlobalConfig& config, const ConfiguredGame& g) {
  const Needs n{ModuleNeedsUpdate(config, g, PrimaryFile(kClientModule)),
                ModuleNeedsUpdate(config, g, *ServerCopyFile(kClientModule)),
                ModuleNeedsUpdate(config, g, PrimaryFile(kAgentModule)),
                ModuleNeedsUpdate(config, g, *ServerCopyFile(kAgentModule)),
                ModuleNeedsUpdate(config, g, PrimaryFile(kServerModule))};
  EXPECT_EQ(NeedsUpdate(config, g), n.client || n.serverClient || n.agent || n.serverAgent || n.server);
  return n;
}

// A game directory that is up to date with the newest set of the build's
// platform, plus a set of another platform whose client and agent pages are
// kept as well. On Windows the per-user copies are in place too.
struct UpToDateGame {
  // Members are set up in the order they are declared: the session's initializer already uses dir,
  // and the platform letters are read from the session. Destruction runs the other way, so the
  // directory outlives everything that refers to it.
  TempDir dir;
  // Points into the entry owned by the session's supportedGames, so it is valid only while that
  // entry stays in the list.
  SupportedGame* supported = nullptr;
  // Points to the set of this build's platform inside the supported game. Cases change published
  // values through it, and it must not be used once that set has been erased.
  LatestModuleSet* own = nullptr;
  std::unique_ptr<ConfiguredGame> game;
  Session session{
      std::make_unique<GlobalConfig>(BuildPlatformLetter(), test_platform::Os(), dir.file("user"))};
  const char here = session.Config().platformLetter;
  const char other = here == 'W' ? 'K' : 'W';

  // The kept page "<letter><rest>.htm" of a platform, in rv/htm.
  std::string Page(char letter, const std::string& rest) const {
    // The letter is lowered to match the page names on disk: Page('W', "c002345") gives
    // rv/htm/wc002345.htm. The rest is the module kind and the version padded to six digits.
    return dir.file("rv/htm/" + std::string(1, static_cast<char>(std::tolower(letter))) + rest + ".htm");
  }

  UpToDateGame() {
    GlobalConfig& config = session.Config();
    auto g = std::make_unique<SupportedGame>("bf2", "Example Game", 0);
    g->osLetters = {std::string(1, here), std::string(1, other)};
    // Publishes exactly what gets installed below, by taking both digests from the same test
    // module, so a fresh fixture needs no update.
    auto publish = [&](char letter, char kind, int32_t version, const std::string& module) {
      g->SetLatestModule(letter, kind, version, FileDigest(mods::Path(module), 0),
                         FileDigest(mods::Path(module), 1));
    };
    publish(here, 'C', 2345, mods::kClient2345);
    publish(here, 'A', 12, mods::kAgent12);
    publish(here, 'S', 3001, mods::kServer3001);
    // The other platform's digests are invented, because only its kept pages matter here; none of
    // its modules is installed.
    g->SetLatestModule(other, 'C', 1234, "11111111111111111111111111111111", "");
    g->SetLatestModule(other, 'A', 11, "22222222222222222222222222222222", "");
    g->SetLatestModule(other, 'S', 1500, "33333333333333333333333333333333", "");
    supported = g.get();
    // Looked up only after both platforms' sets have been added, so that adding the second cannot
    // move the one pointed to.
    own = g->FindLatestModules(here);
    config.supportedGames.push_back(std::move(g));

    mods::InstallGameModules(dir.path(), mods::kClient2345, mods::kAgent12, mods::kServer3001);
    if (config.ntSixOrLater)
      mods::InstallGameModules(config.GetGameDataDir("bf2"), mods::kClient2345, mods::kAgent12,
                               mods::kServer3001);
    fs::create_directories(dir.file("rv/htm"));
    // No page of the other platform's server is needed: servers keep only their own.
    for (const std::string& page : {Page(here, "c002345"), Page(here, "a000012"), Page(here, "s003001"),
                                    Page(other, "c001234"), Page(other, "a000011")})
      WriteFile(page, "page");
    game = std::make_unique<ConfiguredGame>("bf2", dir.path() + "/");
  }
  // Takes a path relative to the game directory and works for a single file as well as a whole
  // tree; a path that does not exist is no error.
  void Remove(const std::string& relative) { fs::remove_all(dir.file(relative)); }
};

TEST(NeedsUpdate, ComparesWithTheNewestSet) {
  using Change = std::function<void(UpToDateGame&)>;
  struct Case {
    const char* name;
    Change change;
    Needs needs;
  };
  // Lowering goes through unsigned char, since passing a negative char value to tolower is
  // undefined.
  const std::string lower = [] {
    std::string d = FileDigest(mods::Path(mods::kClient2345), 0);
    std::transform(d.begin(), d.end(), d.begin(), [](unsigned char c) { return std::tolower(c); });
    return d;
  }();
  // A published change to the client or agent affects the primary file and the server's copy
  // together, as both are compared with the same set. A missing page counts only against the
  // primary file, and a differing copy only against that copy. Digests are compared with their
  // letter case, so the right digest in lower case still means an update.
  const Case cases[] = {
      {"up to date", [](UpToDateGame&) {}, {false, false, false, false, false}},
      {"kept client page of another platform missing",
       [](UpToDateGame& t) { fs::remove(t.Page(t.other, "c001234")); },
       {true, false, false, false, false}},
      {"kept agent page missing",
       [](UpToDateGame& t) { fs::remove(t.Page(t.here, "a000012")); },
       {false, false, true, false, false}},
      {"kept server page missing",
       [](UpToDateGame& t) { fs::remove(t.Page(t.here, "s003001")); },
       {false, false, false, false, true}},
      {"newer client published",
       [](UpToDateGame& t) {
         // The page for the new version is written as well, so the need that follows comes from
         // the module files and not from a missing page.
         t.supported->SetLatestModule(t.here, 'C', 2346, FileDigest(mods::Path(mods::kClient2346), 0),
                                      FileDigest(mods::Path(mods::kClient2346), 1));
         WriteFile(t.Page(t.here, "c002346"), "page");
       },
       {true, true, false, false, false}},
      {"server's client copy differs",
       [](UpToDateGame& t) {
         mods::InstallTestModule(mods::kClient2346, t.dir.file(test_platform::Here("rv/rvcls.so")));
       },
       {false, true, false, false, false}},
      {"server's agent copy missing",
       [](UpToDateGame& t) { t.Remove(test_platform::Here("rv/rvags.so")); },
       {false, false, false, true, false}},
      {"server module missing",
       [](UpToDateGame& t) { t.Remove(test_platform::Here("rv/rvsv.so")); },
       {false, false, false, false, true}},
      // The installed module has the published digests: the version comes
      // with them, whatever the module itself would answer.
      {"only the published version differs",
       [](UpToDateGame& t) {
         // The installed bytes still match the published digests, so the version read becomes 3002
         // as well. The page of that version must then exist, or the server would need an update
         // for that reason.
         t.own->serverVersion = 3002;
         WriteFile(t.Page(t.here, "s003002"), "page");
       },
       {false, false, false, false, false}},
      {"only the tail digest differs",
       [](UpToDateGame& t) { t.own->agentTailDigest = FileDigest(mods::Path(mods::kAgent12), 0); },
       {false, false, true, true, false}},
      {"published digest in lower case",
       [&](UpToDateGame& t) { t.own->clientDigest = lower; },
       {true, true, false, false, false}},
      {"nothing installed", [](UpToDateGame& t) { t.Remove("rv"); }, {true, true, true, true, true}},
      {"set names no agent",
       [](UpToDateGame& t) {
         // A version of 0 means the set has no agent, so neither missing agent file may count as a
         // need.
         t.own->agentVersion = 0;
         t.Remove(test_platform::Here("rv/rvag.so"));
         t.Remove(test_platform::Here("rv/rvags.so"));
       },
       {false, false, false, false, false}},
      {"no set for this platform",
       [](UpToDateGame& t) {
         // The constructor publishes this platform's set first, and erasing the front element
         // relies on that. With no set to compare with, even an empty installation needs nothing.
         t.supported->latestModules.erase(t.supported->latestModules.begin());
         t.Remove("rv");
       },
       {false, false, false, false, false}},
      {"game no longer supported",
       [](UpToDateGame& t) {
         // This destroys the supported game, so both pointers of the fixture into it are dead from
         // here on.
         t.session.Config().supportedGames.clear();
         t.Remove("rv");
       },
       {false, false, false, false, false}},
  };
  // Every way of reading gives the same block and the same tests: nothing
  // remembered, remembered data being built, used, or damaged, and digests
  // on one or several threads.
  ScopedTiming settled([] {
    Timing timing;
    timing.moduleSettleTime = Timing::ms(0);
    return timing;
  }());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case because the changes cannot be undone. The change is made once, and
    // all the reads below then see the same files.
    UpToDateGame t;
    c.change(t);
    const std::string cacheFile = t.dir.file("reads.dat");
    // The order counts: the second read starts without a cache file, the third finds what the
    // second left, and the fourth replaces that file with junk first. The first read, with no
    // cache and one thread, is the reference for the others.
    const struct {
      const char* name;
      std::string cache;
      const char* threads;
      std::function<void()> before;
    } reads[] = {
        {"nothing remembered", "off", "1", [] {}},
        {"remembering", cacheFile, "2", [] {}},
        {"remembered", cacheFile, "1", [] {}},
        {"damaged", cacheFile, "2", [&] { WriteFile(cacheFile, "rvsetup module reads 1\n9 9 9 junk\n"); }},
        {"four threads", "off", "4", [] {}},
    };
    ModuleVersion first;
    for (const auto& read : reads) {
      SCOPED_TRACE(read.name);
      EnvOverride cache("RVSETUP_MODULE_CACHE", read.cache);
      EnvOverride threads("RVSETUP_DIGEST_THREADS", read.threads);
      read.before();
      *t.game = ConfiguredGame("bf2", t.dir.path() + "/");
      // The game was just replaced by a new object, so a value left from the previous pass cannot
      // hide a field that this read fails to set.
      t.game->ReadInstalledVersions(t.session.Config());
      EXPECT_EQ(NeedsOf(t.session.Config(), *t.game), c.needs);
      // Works by address, so the loop variable has to stay a reference; a copy would never be the
      // first element and the reference values would never be stored.
      if (&read == &reads[0]) first = *t.game;
      for (const ModuleFile& m : kModuleFiles) {
        EXPECT_EQ((*t.game).*(m.version), first.*(m.version)) << m.name;
        EXPECT_EQ((*t.game).*(m.digest), first.*(m.digest)) << m.name;
        EXPECT_EQ((*t.game).*(m.tailDigest), first.*(m.tailDigest)) << m.name;
      }
    }
  }
}

// Windows from version 6 on also needs a copy of each module in the game's
// per-user data directory. Checked on Linux with a Windows identity: the
// backslash paths are then plain file names inside the temporary directory.
TEST(NeedsUpdate, PerUserCopiesOnWindowsSixAndLater) {
  struct Case {
    const char* name;
    int osMajor;
    const char* abbreviation;
    std::vector<std::string> missingCopies;
    Needs needs;
  };
  // Only the three primary files depend on the per-user copies, so the server's client and
  // server's agent stay false throughout. With "a:b" no usable data directory exists, so all three
  // primary files need an update although files were written for BF2.
  const Case cases[] = {
      {"all copies present", 6, "bf2", {}, {false, false, false, false, false}},
      {"client copy missing", 10, "bf2", {"rvcl"}, {true, false, false, false, false}},
      {"agent copy missing", 6, "bf2", {"rvag"}, {false, false, true, false, false}},
      {"server copy missing", 6, "bf2", {"rvsv"}, {false, false, false, false, true}},
      {"before version 6 no copies are needed",
       5,
       "bf2",
       {"rvcl", "rvag", "rvsv"},
       {false, false, false, false, false}},
      {"abbreviation unfit for a directory", 6, "a:b", {}, {true, false, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Session session(
        std::make_unique<GlobalConfig>('W', OsIdentity{"Windows", 0, c.osMajor, 1}, dir.file("data")));
    GlobalConfig& config = session.Config();
    auto supported = std::make_unique<SupportedGame>(c.abbreviation, "Example Game", 0);
    supported->osLetters = {"W"};
    // These values are repeated by hand in the game's fields below. As versions and digests
    // already agree, only a missing page or per-user copy can make the result true.
    supported->SetLatestModule('W', 'C', 1234, "11111111111111111111111111111111", "AA");
    supported->SetLatestModule('W', 'A', 11, "22222222222222222222222222222222", "BB");
    supported->SetLatestModule('W', 'S', 1500, "33333333333333333333333333333333", "CC");
    config.supportedGames.push_back(std::move(supported));

    ConfiguredGame game(c.abbreviation, dir.file("game\\"));
    game.clientVersion = game.serverClientVersion = 1234;
    game.agentVersion = game.serverAgentVersion = 11;
    game.serverVersion = 1500;
    game.clientDigest = game.serverClientDigest = "11111111111111111111111111111111";
    game.clientTailDigest = game.serverClientTailDigest = "AA";
    game.agentDigest = game.serverAgentDigest = "22222222222222222222222222222222";
    game.agentTailDigest = game.serverAgentTailDigest = "BB";
    game.serverDigest = "33333333333333333333333333333333";
    game.serverTailDigest = "CC";
    // On Windows the backslashes make directories, which are made first.
    const auto write = [](const std::string& file) {
      fs::create_directories(fs::path(file).parent_path());
      WriteFile(file, "file");
    };
    // The pages are complete in every case, which leaves the per-user copies as the only thing
    // that varies.
    for (const char* page : {"wc001234.htm", "wa000011.htm", "ws001500.htm"})
      write(dir.file(std::string("game\\rv\\htm\\") + page));
    // Writes each copy the case does not list as missing, for instance data\BF2\rv\rvcl.dll. The
    // directory is named after the abbreviation in upper case and is fixed here, so the "a:b" case
    // gets no copies of its own.
    for (const char* module : {"rvcl", "rvag", "rvsv"})
      if (std::find(c.missingCopies.begin(), c.missingCopies.end(), module) == c.missingCopies.end())
        write(dir.file(std::string("data\\BF2\\rv\\") + module + ".dll"));

    EXPECT_EQ(NeedsOf(config, game), c.needs);
  }
}

}  // namespace
