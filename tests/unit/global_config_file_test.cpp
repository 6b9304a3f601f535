/*
 * Checks how the global configuration file is turned into setup versions, accepted digests and
 * supported games, and how later queries answer from them. Most tests write a text to a temporary
 * rvgame.htm, load it into a configuration for platform K and then inspect the records. Loads
 * within a test share that configuration unless the test puts a fresh one in its place, which is
 * how replacement and leftovers are examined. Order within a text matters: lines that belong to a
 * game count only below its game line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "config/session.h"
#include "support/temp_dir.h"

using Strings = std::vector<std::string>;

namespace {
const char kHeader[] = "# Latest versions of rvsetup\n";
// Mixed case on purpose: loading turns digests into upper case, so this one is stored as
// kDigestAUpper.
const char kDigestA[] = "0123456789abcdef0123456789ABCDEF";
const char kDigestAUpper[] = "0123456789ABCDEF0123456789ABCDEF";
const char kDigestB[] = "FEDCBA9876543210FEDCBA9876543210";

// A configuration of the Linux 64-bit build ("K").
std::unique_ptr<GlobalConfig> LinuxConfig() {
  // The platform letter is fixed here instead of taken from the running system, so filtering by
  // platform gives the same results everywhere.
  return std::make_unique<GlobalConfig>('K', OsIdentity{"Unix", 0, 6, 1}, "/home/u/.Ravelor");
}

class GlobalConfigFile : public testing::Test {
 protected:
  // Every call overwrites the same file but loads into the current config. A second call therefore
  // tests a reload; a test that wants a clean start assigns LinuxConfig() first.
  int32_t LoadText(const std::string& text) {
    WriteFile(dir.file("rvgame.htm"), text);
    return config->Load(dir.file("rvgame.htm"), error);
  }
  Strings Abbreviations() const {
    Strings names;
    for (const auto& game : config->supportedGames) names.push_back(game->abbreviation);
    return names;
  }

  TempDir dir;
  std::unique_ptr<GlobalConfig> config = LinuxConfig();
  // Starts non-empty so that a successful load has to clear it, not merely leave it alone.
  std::string error = "left over";
};
}  // namespace

TEST(SessionConfig, OwnedBySessionAndReplaceable) {
  Session session;
  GlobalConfig& first = session.Config();
  EXPECT_EQ(&first, &session.Config());
  // A value no fresh configuration has, so the 0 checked below proves that the state was replaced
  // and not carried over.
  first.latestSetupVersion = 99;
  GlobalConfig& fresh = session.ReplaceConfig(LinuxConfig());
  EXPECT_EQ(&fresh, &session.Config());
  EXPECT_TRUE(fresh.supportedGames.empty());
  EXPECT_TRUE(fresh.configuredGames.empty());
  EXPECT_EQ(fresh.lastGameIndex, -1);
  EXPECT_EQ(fresh.latestSetupVersion, 0);
  EXPECT_FALSE(fresh.globalConfigFetched || fresh.securityInfoFetched || fresh.agreementAccepted ||
               fresh.quiet);
  EXPECT_EQ(fresh.platformLetter, 'K');
}

TEST_F(GlobalConfigFile, FailuresReportTheirCodeAndLeaveTheConfigurationAlone) {
  // A good load comes first, so that every failure below has a game and a version it could wrongly
  // wipe out.
  ASSERT_EQ(LoadText(std::string(kHeader) + "<p> rvsetup_ver K 40\n<p> game bf2 \"Battlefield 2\"\n"), 0);
  enum Setup { kText, kMissing, kDirectory, kUnreadable };
  struct Case {
    const char* name;
    Setup setup;
    std::string text;
    int32_t code;
    std::string error;
  };
  // Code 108 means there is no usable text: missing, a directory, unreadable or without lines.
  // Code 107 means there are lines but the first lacks the header, so a file starting with a blank
  // line gives 107. The quoted first line leaves out its "\r".
  const Case cases[] = {
      {"missing", kMissing, "", 108, "Global config file does not exist."},
      {"directory", kDirectory, "", 108, "Global config file does not exist."},
      {"empty", kText, "", 108, "Global config has no lines in it."},
      {"empty first line", kText, "\n# Latest versions of rvsetup\n<p> game x \"X\"\n", 107,
       "First line is \"\"."},
      {"wrong header", kText, "Latest versions\r\n<p> game x \"X\"\n", 107,
       "First line is \"Latest versions\"."},
      // There but unreadable: an error, never an empty configuration.
      {"unreadable", kUnreadable, "", 108, "Global config file cannot be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    std::string name = file;
    if (c.setup == kText) WriteFile(file, c.text);
    if (c.setup == kDirectory) std::filesystem::create_directory(file);
    UnreadableFile unreadable;
    if (c.setup == kUnreadable) name = unreadable.path();  // exists, every read fails
    // Reset for each case, so a message left by the case before cannot pass for this one's.
    error = "left over";
    EXPECT_EQ(config->Load(name, error), c.code);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Abbreviations(), Strings{"bf2"});
    EXPECT_EQ(config->latestSetupVersion, 40);
  }
}

TEST_F(GlobalConfigFile, WellFormedFileFillsEveryRecord) {
  // The header is found in any letter case and with other text around it. Lines end in "\r\n",
  // "\r" or "\n", mixed within one file, and each of these must separate records.
  const std::string text =
      "junk # LATEST VERSIONS OF RVSETUP junk\r\n"
      "<p> rvsetup_ver W 37\r\n"
      "<p> rvsetup_ver K 33\r\n"
      "<p> rvsetup_md5 K 0123456789abcdef0123456789ABCDEF FEDCBA9876543210FEDCBA9876543210\r\n"
      "<p> rvsetup_md5 W 11111111111111111111111111111111\r\n"
      "<P> EULA_MD5 aBcD\r\n"
      "<p> game_os wf K\r"  // above its game line: no effect
      "<p> game bf2 \"Battlefield 2\"\r"
      "<p> game_os bf2 W k  l \r"
      "<p> game_hint w bf2 \"%ProgramFiles%\\EA GAMES\\Battlefield 2\"\n"
      "<p> game_hint K bf2 \"$HOME/bf2\"\n"
      "<p> game_hint K nosuch \"/x\"\n"
      "<p> game wf \"Warface\"\n"
      "<p> game_os wf KL\n"
      "<p> game mystery \"Another Game\"\n"
      "<p> game_os mystery K\n"
      "<p> game BF2 \"Upper Case Twin\"\n"
      "<p> game bf2 \"Second Name\"\n"
      "<p> game_hint K wf \"/games/wf\"";  // last line without a line end
  ASSERT_EQ(LoadText(text), 0);
  EXPECT_EQ(error, "");

  // Only the K line counts, not the W line with 37. The K build's own version is 32, so 33 is
  // newer.
  EXPECT_EQ(config->latestSetupVersion, 33);
  EXPECT_TRUE(config->NewerSetupAvailable());
  // Both digests of the one K line are kept in their order, and the W digest is left out.
  EXPECT_EQ(config->acceptedSetupDigests, (Strings{kDigestAUpper, kDigestB}));

  // Sorted by display name in character-code order; the first bf2 stays.
  EXPECT_EQ(Abbreviations(), (Strings{"mystery", "bf2", "BF2", "wf"}));
  const SupportedGame* bf2 = config->FindGame("bf2");
  ASSERT_NE(bf2, nullptr);
  EXPECT_EQ(bf2->displayName, "Battlefield 2");
  EXPECT_EQ(bf2->iconIndex, 1);
  // "W k  l " is split at blanks, with repeated and trailing ones ignored, and each letter is made
  // upper case.
  EXPECT_EQ(bf2->osLetters, (Strings{"W", "K", "L"}));
  ASSERT_EQ(bf2->hints.size(), 2u);
  EXPECT_EQ(bf2->hints[0].platformLetter, 'W');
  EXPECT_EQ(bf2->hints[0].expression, "%ProgramFiles%\\EA GAMES\\Battlefield 2");
  EXPECT_EQ(bf2->hints[1].platformLetter, 'K');
  EXPECT_EQ(bf2->hints[1].expression, "$HOME/bf2");

  const SupportedGame* wf = config->FindGame("wf");
  ASSERT_NE(wf, nullptr);
  EXPECT_EQ(wf->iconIndex, 21);
  EXPECT_EQ(wf->osLetters, Strings{"KL"});  // letters written together: one entry
  // Platforms are compared with whole entries: the single entry "KL" equals neither "K" nor "L".
  // The earlier "game_os wf K" cannot help, as it stood above the game line.
  EXPECT_FALSE(wf->SupportsPlatform('K'));
  EXPECT_EQ(wf->hints.size(), 1u);

  EXPECT_EQ(config->GetIconIndex("BF2"), 0);  // the icon table is case-sensitive
  EXPECT_EQ(config->GetIconIndex("mystery"), 0);
  // Games are looked up by exact case, so bf2 and BF2 are two games, and "Bf2" finds neither and
  // gives an empty name.
  EXPECT_EQ(config->GetDisplayName("BF2"), "Upper Case Twin");
  EXPECT_EQ(config->GetDisplayName("Bf2"), "");
  EXPECT_TRUE(config->IsKnownGame("wf"));
  EXPECT_FALSE(config->IsKnownGame("WF"));

  // BF2 has no game_os line and wf has only "KL", so neither is listed for K. The two that remain
  // keep the display name order.
  EXPECT_EQ(config->SupportedGamesText(),
            "Currently Supported Games\n"
            "-------------------------------------\n"
            "mystery\t\"Another Game\"\n"
            "bf2\t\"Battlefield 2\"\n");
}

TEST_F(GlobalConfigFile, SetupVersionLines) {
  struct Case {
    const char* lines;
    int32_t version;
  };
  // The letter may be in either case but must stand alone, so "KK" is skipped. Leading digits are
  // enough: "41abc" gives 41, and "abc" gives 0. The last matching line wins even when it is
  // lower, so 33 then 31 gives 31. A number too large for 32 bits becomes INT32_MAX.
  const Case cases[] = {
      {"", 0},
      {"<p> rvsetup_ver K 33\n", 33},
      {"<p> rvsetup_ver k 34\n", 34},
      {"<p> rvsetup_ver KK 35\n", 0},
      {"<p> rvsetup_ver L 36\n", 0},
      {"<p> rvsetup_ver K 41abc\n", 41},
      {"<p> rvsetup_ver K    7 8\n", 7},
      {"<p> rvsetup_ver K abc\n", 0},
      {"<p> rvsetup_ver K 33\n<p> rvsetup_ver K 31\n", 31},
      {"<p> rvsetup_ver K 99999999999\n", INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // A fresh configuration for each case, so the version can only come from that case's lines.
    config = LinuxConfig();
    ASSERT_EQ(LoadText(std::string(kHeader) + c.lines), 0);
    EXPECT_EQ(config->latestSetupVersion, c.version);
    EXPECT_TRUE(config->supportedGames.empty());
  }
}

TEST(GlobalConfigVersions, NewerSetupAvailableComparesWithTheBuildVersion) {
  struct Case {
    char letter;
    int32_t latest;
    bool newer;
  };
  // The pairs sit on both sides of each build's version: for K, 32 is not newer and 33 is; for W
  // the step is from 37 to 38. An unknown letter such as Q compares as version 0, so any positive
  // version is newer.
  const Case cases[] = {{'K', 0, false}, {'K', 32, false}, {'K', 33, true}, {'W', 37, false},
                        {'W', 38, true}, {'M', 36, true},  {'Q', 1, true},  {'Q', 0, false}};
  for (const Case& c : cases) {
    GlobalConfig config(c.letter, OsIdentity{}, "");
    config.latestSetupVersion = c.latest;
    EXPECT_EQ(config.NewerSetupAvailable(), c.newer) << c.letter << " " << c.latest;
  }
}

TEST_F(GlobalConfigFile, SetupDigestsAddUpAndAreComparedExactly) {
  // A lower-case platform letter, a double blank and a trailing tab are all accepted. The "*" and
  // the question marks are stored as ordinary entries, not as patterns.
  const std::string text = std::string(kHeader) + "<p> rvsetup_md5 k " + kDigestA + "  " + kDigestB +
                           "\t\n"
                           "<p> rvsetup_md5 L 22222222222222222222222222222222\n"
                           "<p> rvsetup_md5 K * ????????????????????????????????\n";
  ASSERT_EQ(LoadText(text), 0);
  ASSERT_EQ(LoadText(text), 0);  // a second load adds no second copy
  EXPECT_EQ(config->acceptedSetupDigests,
            (Strings{kDigestAUpper, kDigestB, "*", "????????????????????????????????"}));

  struct Case {
    std::string digest;
    bool accepted;
  };
  const Case cases[] = {
      {kDigestAUpper, true},
      {kDigestB, true},
      {kDigestA, false},  // computed digests are upper-case; comparison is exact
      {"22222222222222222222222222222222", false},
      {"33333333333333333333333333333333", false},
      {"*", true},  // only the very same text
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(config->AcceptsSetupDigest(c.digest, SetupKind::kWindow), c.accepted) << c.digest;

  // With "*" as the only entry, a real digest is still refused, which shows that the entry matches
  // nothing but itself.
  config = LinuxConfig();
  ASSERT_EQ(LoadText(std::string(kHeader) + "<p> rvsetup_md5 K *\n"), 0);
  EXPECT_FALSE(config->AcceptsSetupDigest(kDigestB, SetupKind::kWindow));
}

// The console-only build's digests have lines of their own; a general line
// may list them too (for programs that know no kinds), but the window
// program never takes them, and the console-only program takes nothing else.
TEST_F(GlobalConfigFile, SetupDigestsOfEachProgramKind) {
  const std::string window = "11111111111111111111111111111111";
  const std::string console = "22222222222222222222222222222222";
  const std::string other = "33333333333333333333333333333333";
  struct Case {
    const char* name;
    std::string lines;
    // Each name gives the program first and the digest second: windowTakesConsole is whether the
    // window program accepts the console-only digest.
    bool windowTakesWindow, windowTakesConsole, consoleTakesWindow, consoleTakesConsole;
  };
  // In the first case the general line lists both digests, but the K console-only line also names
  // the second, which takes it away from the window program. Without such a line the window
  // program accepts both. A console-only line for L changes nothing on K, so that case ends like
  // "general lines only".
  const Case cases[] = {
      {"both kinds",
       "<p> rvsetup_md5 K " + window + " " + console + "\n<p> rvsetup_cli_md5 k " + console + "\n", true,
       false, false, true},
      {"console-only line alone", "<p> rvsetup_cli_md5 K " + console + "\n", false, false, false, true},
      {"general lines only", "<p> rvsetup_md5 K " + window + " " + console + "\n", true, true, false, false},
      {"console-only line of another platform",
       "<p> rvsetup_md5 K " + window + " " + console + "\n<p> rvsetup_cli_md5 L " + console + "\n", true,
       true, false, false},
      {"console-only line with a wildcard", "<p> rvsetup_cli_md5 K *\n<p> rvsetup_md5 K " + other + "\n",
       false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Digests of the previous case must not remain, since a console-only entry also changes what
    // the window program accepts.
    config = LinuxConfig();
    ASSERT_EQ(LoadText(kHeader + c.lines), 0);
    EXPECT_EQ(config->AcceptsSetupDigest(window, SetupKind::kWindow), c.windowTakesWindow);
    EXPECT_EQ(config->AcceptsSetupDigest(console, SetupKind::kWindow), c.windowTakesConsole);
    EXPECT_EQ(config->AcceptsSetupDigest(window, SetupKind::kConsoleOnly), c.consoleTakesWindow);
    EXPECT_EQ(config->AcceptsSetupDigest(console, SetupKind::kConsoleOnly), c.consoleTakesConsole);
  }
}

// Each load replaces what the loads before gave: a build, game or hint that
// the newer file no longer names is gone. Only the newest module sets, which
// come from each game's security information, stay with the games.
TEST_F(GlobalConfigFile, RepeatedLoadsReplaceWhatEarlierLoadsGave) {
  // Fills every kind of record that the second load must then clear or replace.
  ASSERT_EQ(LoadText(std::string(kHeader) + "<p> rvsetup_ver K 33\n<p> eula_md5 AAA\n<p> rvsetup_md5 K " +
                     kDigestA + "\n<p> rvsetup_cli_md5 K " + kDigestB +
                     "\n<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 K\n"
                     "<p> game_hint K bf2 \"/a\"\n<p> game wf \"Warface\"\n"),
            0);
  // Set directly on the game record, because no line of the global file supplies module sets.
  config->FindGame("bf2")->SetLatestModule('K', kClientKind, 2345, kDigestB, kDigestB);
  ASSERT_EQ(LoadText(std::string(kHeader) + "<p> game bf2 \"Renamed\"\n<p> game_os bf2 L\n"
                                            "<p> game_hint K bf2 \"/a\"\n"
                                            "<p> game bf3 \"Battlefield 3\"\n<p> game_os bf3 K\n"),
            0);
  EXPECT_EQ(config->latestSetupVersion, 0);
  EXPECT_FALSE(config->NewerSetupAvailable());
  EXPECT_TRUE(config->acceptedSetupDigests.empty());
  EXPECT_FALSE(config->AcceptsSetupDigest(kDigestAUpper, SetupKind::kWindow));
  EXPECT_FALSE(config->AcceptsSetupDigest(kDigestB, SetupKind::kConsoleOnly));
  // "Battlefield 3" sorts before "Renamed", so the new name also moves bf2 in the list.
  EXPECT_EQ(Abbreviations(), (Strings{"bf3", "bf2"}));
  const SupportedGame* bf2 = config->FindGame("bf2");
  EXPECT_EQ(bf2->displayName, "Renamed");
  EXPECT_EQ(bf2->osLetters, (Strings{"L"}));
  // The same hint stands in both files, and one copy shows that hints are not added up across
  // loads.
  EXPECT_EQ(bf2->hints.size(), 1u);
  // The K module set survives even though the new file lists bf2 for L only.
  ASSERT_NE(bf2->FindLatestModules('K'), nullptr);
  EXPECT_EQ(bf2->FindLatestModules('K')->clientVersion, 2345);
  // The icon comes from the built-in table by abbreviation, so a game that first appears in a
  // reload has one too.
  EXPECT_EQ(config->FindGame("bf3")->iconIndex, 10);
  EXPECT_EQ(config->FindGame("wf"), nullptr);

  // A file without game lines is still valid and returns 0, leaving no supported games.
  ASSERT_EQ(LoadText(std::string(kHeader) + "<p> rvsetup_ver K 35\n<p> eula_md5 BBB\n"), 0);
  EXPECT_EQ(config->latestSetupVersion, 35);
  EXPECT_TRUE(config->supportedGames.empty());
}

// When the publisher signed each game's rvsecsv.htm: a line of its own
// below the game line, which readers that do not know it skip.
TEST_F(GlobalConfigFile, SecuritySigningTimesOfTheGames) {
  ASSERT_EQ(
      LoadText(std::string(kHeader) + "<p> rvsecsv_signed bf3 1800000000\n"  // above its game line: no effect
                                      "<p> game bf2 \"Battlefield 2\"\n<p> game bf3 \"Battlefield 3\"\n"
                                      "<p> game wf \"Warface\"\n<p> game ac3 \"AC 3\"\n"
                                      "<p> rvsecsv_signed bf2 1800000000\n"
                                      "<p> RVSECSV_SIGNED wf 99999999999999999999999\n"  // too large: none
                                      "<p> rvsecsv_signed ac3 17x\n<p> rvsecsv_signed ac3 1700000000\n"
                                      "<p> rvsecsv_signed nosuch 1800000000\n"),
      0);
  EXPECT_EQ(config->FindGame("bf2")->securitySignedAt, 1800000000);
  // 0 stands for no known time. The only line for bf3 comes before its game line, and the one for
  // wf does not fit the number type.
  EXPECT_EQ(config->FindGame("bf3")->securitySignedAt, 0);
  EXPECT_EQ(config->FindGame("wf")->securitySignedAt, 0);
  // The malformed "17x" does not stop the valid line after it from counting.
  EXPECT_EQ(config->FindGame("ac3")->securitySignedAt, 1700000000);
  // A line with an unusable time costs a game only its time, not its place in the list.
  EXPECT_EQ(Abbreviations(), (Strings{"ac3", "bf2", "bf3", "wf"}));
}

TEST_F(GlobalConfigFile, ListingWithoutGamesForThisPlatform) {
  ASSERT_EQ(LoadText(std::string(kHeader) + "<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 W L\n"), 0);
  // The two heading lines are printed even when no game follows.
  EXPECT_EQ(config->SupportedGamesText(),
            "Currently Supported Games\n-------------------------------------\n");
  // Being known does not depend on the platform: bf2 is missing from the listing but can still be
  // looked up.
  EXPECT_TRUE(config->IsKnownGame("bf2"));
}

// Abbreviations become directory names and server paths: only letters,
// digits, "_" and "-" are taken, and never a Windows device name.
TEST_F(GlobalConfigFile, GamesWithUnsafeAbbreviationsAreDropped) {
  std::string text = kHeader;
  // Device names are refused in any letter case, as "CON", "nul" and "Com1" show. The whole name
  // has to match, so "console" passes, and so does "com0".
  for (const char* abbreviation : {"bf2", "Call_of-Duty4", "../up", "a/b", "a\\b", "c:", "x.y", "CON", "nul",
                                   "Com1", "lpt9", "com0", "console"})
    text += std::string("<p> game ") + abbreviation + " \"Game " + abbreviation + "\"\n";
  ASSERT_EQ(LoadText(text), 0);
  Strings names = Abbreviations();
  // The configuration orders games by display name. Sorting by abbreviation here makes the check
  // depend only on which games were kept; upper case comes before lower case.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"Call_of-Duty4", "bf2", "com0", "console"}));
}
