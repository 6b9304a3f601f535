/*
 * Checks how an install folder is proposed from a game's hints, mostly against a system made of
 * tables and in a few tests against the real environment and registry. A hint counts when its
 * letter matches the configuration's platform; its variables or registry reference are expanded,
 * and the first folder that exists and is not yet configured wins. When none qualifies, the last
 * applicable expansion is the answer, even if it is empty. FakeSystem supplies the lookups, and
 * MakeConfig and MakeGame build the other two inputs, so both platforms' rules can run on one
 * build.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/utf16_text.h"
#include "config/global_config.h"
#include "config/install_path.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace {

using Hints = std::vector<std::pair<char, std::string>>;

// A system made of tables: variables, registry values ("key|value name") and
// directories; every variable asked for is recorded.
struct FakeSystem {
  std::map<std::string, std::string> variables;
  std::map<std::string, std::string> registry;
  std::set<std::string> directories;
  // While false, Sources() leaves registryValue empty, which is how the resolver is told that
  // there is no registry.
  bool hasRegistry = false;
  // Mutable because Sources() is const and its variable lookup still has to record the names.
  mutable std::vector<std::string> asked;

  // The functions capture this object by pointer, so it must stay alive and in place as long as
  // the returned sources are used.
  InstallPathSources Sources() const {
    InstallPathSources sources;
    sources.variable = [this](const std::string& name, std::string& value) {
      // Recorded before the lookup, so names of unset variables show up too.
      asked.push_back(name);
      const auto found = variables.find(name);
      if (found == variables.end()) return false;
      value = found->second;
      return true;
    };
    if (hasRegistry)
      sources.registryValue = [this](const std::string& key, const std::string& name, std::string& value) {
        // The key arrives as root and path joined by a backslash, so a table entry reads like
        // "HKEY_LOCAL_MACHINE\SOFTWARE\...|InstallDir".
        const auto found = registry.find(key + "|" + name);
        if (found == registry.end()) return false;
        value = found->second;
        return true;
      };
    // Compares exact text, so a case must list a folder as the expanded hint spells it: "/h/one"
    // is found although the result is "/h/one/".
    sources.isDirectory = [this](const std::string& path) { return directories.count(path) > 0; };
    return sources;
  }
};

// The letter, not the build, decides which hints apply and which separator ends the result: 'W'
// gives a backslash, 'K' a slash.
std::unique_ptr<GlobalConfig> MakeConfig(bool windows) {
  return windows ? std::make_unique<GlobalConfig>('W', OsIdentity{"Windows", 0, 6, 1}, "C:\\U")
                 : std::make_unique<GlobalConfig>('K', OsIdentity{"Unix", 0, 6, 1}, "/home/u/.Ravelor");
}

// Hints keep the order given, which is the order they are tried in. The abbreviation equals that
// of the configured games in the tests, so their paths count as taken.
SupportedGame MakeGame(const Hints& hints) {
  SupportedGame game("bf2", "Battlefield 2", 1);
  for (const auto& hint : hints) game.AddHint({hint.first, hint.second});
  return game;
}

}  // namespace

TEST(ResolveInstallPath, HintsOfThisPlatformInFileOrder) {
  struct Case {
    const char* name;
    bool windows;
    Hints hints;
    std::map<std::string, std::string> variables;
    std::set<std::string> directories;
    // Paths where the same game is configured already; a hint leading to one of them is passed
    // over even if the folder exists.
    std::vector<std::string> configured;
    std::string expected;
  };
  // In the case where all fail, "$HOME/bf2" becomes "/home/p/bf2/" and is returned because the 'W'
  // hint after it does not apply. In "$GAMES-x/$A_1b.d" the names end at '-' and '.', which gives
  // "/g-x/y.d/". An expansion to nothing gets no separator, as "/" would name the root folder.
  const Case cases[] = {
      {"no hint for this platform", false, {{'W', "C:\\bf2"}, {'L', "/bf2"}}, {}, {"/bf2"}, {}, ""},
      {"first missing, second exists",
       true,
       {{'W', "C:\\Missing"}, {'W', "D:\\Games\\bf2"}},
       {},
       {"D:\\Games\\bf2"},
       {},
       "D:\\Games\\bf2\\"},
      {"first already configured",
       false,
       {{'K', "/a/bf2/"}, {'K', "/b/bf2"}},
       {},
       {"/a/bf2/", "/b/bf2"},
       {"/a/bf2/"},
       "/b/bf2/"},
      {"configured without its separator still counts",
       false,
       {{'K', "/a/bf2"}, {'K', "/b"}},
       {},
       {"/a/bf2", "/b"},
       {"/a/bf2/"},
       "/b/"},
      {"all fail: the last applicable expansion",
       false,
       {{'K', "/nowhere"}, {'K', "$HOME/bf2"}, {'W', "C:\\bf2"}},
       {{"HOME", "/home/p"}},
       {},
       {},
       "/home/p/bf2/"},
      {"the first existing wins",
       false,
       {{'K', "$HOME/one"}, {'K', "$HOME/two"}},
       {{"HOME", "/h"}},
       {"/h/one", "/h/two"},
       {},
       "/h/one/"},
      {"unset variable removed with its dollar sign",
       false,
       {{'K', "/games/$NOPE/bf2"}},
       {},
       {},
       {},
       "/games//bf2/"},
      {"name ends at the first other character",
       false,
       {{'K', "$GAMES-x/$A_1b.d"}},
       {{"GAMES", "/g"}, {"A_1b", "y"}},
       {},
       {},
       "/g-x/y.d/"},
      {"a value holding a reference is expanded in turn",
       false,
       {{'K', "$ROOT/bf2"}},
       {{"ROOT", "$BASE/games"}, {"BASE", "/srv"}},
       {"/srv/games/bf2"},
       {},
       "/srv/games/bf2/"},
      {"separator not doubled", false, {{'K', "/bf2/"}}, {}, {"/bf2/"}, {}, "/bf2/"},
      {"empty expansion stays empty", false, {{'K', "$NOPE"}}, {}, {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = MakeConfig(c.windows);
    for (const auto& path : c.configured)
      config->AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", path));
    FakeSystem system;
    system.variables = c.variables;
    system.directories = c.directories;
    EXPECT_EQ(ResolveInstallPath(*config, MakeGame(c.hints), system.Sources()), c.expected);
  }
}

TEST(ResolveInstallPath, OtherPlatformsHintsAreNeverExpanded) {
  auto config = MakeConfig(false);
  FakeSystem system;
  system.hasRegistry = true;
  // Letters are matched by case, so 'k' is not 'K'. HOME is not set in this system, which turns
  // "$HOME/bf2" into "/bf2" before the separator is added.
  const SupportedGame game =
      MakeGame({{'W', "$WINDIR\\bf2"}, {'k', "$LOWER"}, {'K', "$HOME/bf2"}, {'L', "$OTHER"}});
  EXPECT_EQ(ResolveInstallPath(*config, game, system.Sources()), "/bf2/");
  // Compares the whole list, so a lookup for a skipped hint, or a second one for HOME, would fail
  // here.
  EXPECT_EQ(system.asked, std::vector<std::string>{"HOME"});
}

TEST(ResolveInstallPath, SelfReferringVariablesStop) {
  // Each expansion of the growing variable adds 20000 bytes and two further references, so the
  // limit of 100000 below is broken by the fifth copy.
  const std::string big(20000, 'x');
  struct Case {
    const char* name;
    std::map<std::string, std::string> variables;
  };
  // Replacing "$A" by "$A/x" turns "/g/$A" into "/g/$A/x", then "/g/$A/x/x", and so on. A
  // reference remains after each step, so expansion has to end by a bound of its own.
  const Case cases[] = {
      {"directly", {{"A", "$A/x"}}},
      {"through another", {{"A", "/$B"}, {"B", "$A"}}},
      {"growing fast", {{"A", big + "$A$A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = MakeConfig(false);
    FakeSystem system;
    system.variables = c.variables;
    const std::string result = ResolveInstallPath(*config, MakeGame({{'K', "/g/$A"}}), system.Sources());
    // The text reached: it still starts as the hint did and holds a reference.
    EXPECT_EQ(result.rfind("/g/", 0), 0u) << result.substr(0, 40);
    EXPECT_NE(result.find('$'), std::string::npos);
    EXPECT_LT(result.size(), 100000u);
    EXPECT_EQ(result.back(), '/');
  }
}

TEST(RegistryReference, SplitsIntoRootKeyValueAndRest) {
  struct Case {
    std::string text;
    bool matches;
    RegistryReference expected;
  };
  // Either one or two backslashes after the value name are dropped from the rest. The root is
  // returned as written, without a check that it names a real one, and an empty value name is
  // accepted. Without the '@' after the bracket the text is no reference.
  const Case cases[] = {
      {"HKEY_LOCAL_MACHINE[SOFTWARE\\EA GAMES\\Battlefield 2]@InstallDir",
       true,
       {"HKEY_LOCAL_MACHINE", "SOFTWARE\\EA GAMES\\Battlefield 2", "InstallDir", ""}},
      {"HKEY_CURRENT_USER[Software\\Game]@Path\\\\bin\\maps",
       true,
       {"HKEY_CURRENT_USER", "Software\\Game", "Path", "bin\\maps"}},
      {"HKLM[Key]@", true, {"HKLM", "Key", "", ""}},
      {"HKLM[Key]@\\rest", true, {"HKLM", "Key", "", "rest"}},
      {"C:\\Games\\bf2", false, {}},
      {"HKLM[Key]Value", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RegistryReference reference;
    ASSERT_EQ(ParseRegistryReference(c.text, reference), c.matches);
    // The fields are compared only for text that parsed.
    if (!c.matches) continue;
    EXPECT_EQ(reference.root, c.expected.root);
    EXPECT_EQ(reference.keyPath, c.expected.keyPath);
    EXPECT_EQ(reference.valueName, c.expected.valueName);
    EXPECT_EQ(reference.rest, c.expected.rest);
  }
}

TEST(ResolveInstallPath, RegistryHintsWithAReader) {
  // The same key in the two spellings needed: joined by a backslash for the lookup table, and with
  // brackets for the hint.
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\EA GAMES\\Battlefield 2";
  const std::string hint = "HKEY_LOCAL_MACHINE[SOFTWARE\\EA GAMES\\Battlefield 2]@InstallDir";
  struct Case {
    const char* name;
    Hints hints;
    std::map<std::string, std::string> registry;
    std::set<std::string> directories;
    std::string expected;
  };
  // One separator joins value and rest: "D:\EA\bf2" with "\\mods\bf2" gives "D:\EA\bf2\mods\bf2\",
  // and "D:\EA\" with "\mods" gives "D:\EA\mods\". A missing or empty value drops the rest as
  // well, otherwise "\rest" would be proposed as a folder. As the last hint, it leaves the result
  // empty rather than going back to "C:\gone".
  const Case cases[] = {
      {"the value", {{'W', hint}}, {{key + "|InstallDir", "D:\\EA\\bf2"}}, {"D:\\EA\\bf2"}, "D:\\EA\\bf2\\"},
      {"value, one separator, rest",
       {{'W', hint + "\\\\mods\\bf2"}},
       {{key + "|InstallDir", "D:\\EA\\bf2"}},
       {"D:\\EA\\bf2\\mods\\bf2"},
       "D:\\EA\\bf2\\mods\\bf2\\"},
      {"rest after a value ending in a separator",
       {{'W', hint + "\\mods"}},
       {{key + "|InstallDir", "D:\\EA\\"}},
       {},
       "D:\\EA\\mods\\"},
      {"missing key: next hint",
       {{'W', "HKEY_LOCAL_MACHINE[SOFTWARE\\None]@InstallDir"}, {'W', "C:\\bf2"}},
       {},
       {"C:\\bf2"},
       "C:\\bf2\\"},
      {"missing value is empty, also as the last hint",
       {{'W', "C:\\gone"}, {'W', hint + "\\rest"}},
       {},
       {},
       ""},
      {"empty value names nothing", {{'W', hint + "\\rest"}}, {{key + "|InstallDir", ""}}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = MakeConfig(true);
    FakeSystem system;
    system.hasRegistry = true;
    system.registry = c.registry;
    system.directories = c.directories;
    EXPECT_EQ(ResolveInstallPath(*config, MakeGame(c.hints), system.Sources()), c.expected);
  }

  // Without a registry (every build but Windows) the expression is a path.
  auto config = MakeConfig(true);
  // The configuration is a Windows one, but hasRegistry is false, so the missing reader alone
  // decides.
  FakeSystem system;
  EXPECT_EQ(ResolveInstallPath(*config, MakeGame({{'W', hint}}), system.Sources()), hint + "\\");
}

TEST(ResolveInstallPath, ByAbbreviationFromTheSystem) {
  TempDir dir;
  EnvOverride home("RVTEST_GAMES", dir.path());
  // The hints below take their letter from this configuration, so they apply on whichever platform
  // the test runs.
  GlobalConfig config;
  auto game = std::make_unique<SupportedGame>("bf2", "Battlefield 2", 1);
  game->AddHint({config.platformLetter, "$RVTEST_GAMES/missing"});
  game->AddHint({config.platformLetter, "$RVTEST_GAMES"});
  game->AddHint({config.platformLetter, "$RVTEST_GAMES/last"});
  config.supportedGames.push_back(std::move(game));

  const std::string separator(1, config.PathSeparator());
  // Of the three hints only the second names an existing folder; "missing" and "last" are not
  // created.
  EXPECT_EQ(ResolveInstallPath(config, "bf2"), dir.path() + separator);
  EXPECT_EQ(ResolveInstallPath(config, config.FindGame("bf2")), dir.path() + separator);
  EXPECT_EQ(ResolveInstallPath(config, "BF2"), "");  // abbreviations are exact
  EXPECT_EQ(ResolveInstallPath(config, ""), "");
  // The cast picks the overload that takes a game, where null means no such game and gives an
  // empty path.
  EXPECT_EQ(ResolveInstallPath(config, static_cast<const SupportedGame*>(nullptr)), "");
  // Once configured there, the last applicable hint is proposed.
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", dir.path() + separator));
  // With the one existing folder taken, no hint qualifies and the choice falls to the last one,
  // although its folder does not exist.
  EXPECT_EQ(ResolveInstallPath(config, "bf2"), dir.path() + "/last" + separator);
}

// A hint whose variable leads to a folder named in Latin, Cyrillic and CJK
// letters: the value is read as the system holds it and the folder found.
TEST(ResolveInstallPath, VariablesLeadToNamesInAnyScript) {
  TempDir dir;
  const std::string games =
      dir.file("Jeux \xC3\x89t\xC3\xA9 \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xE6\xB8\xB8\xE6\x88\x8F");
  // On Windows a path built from a narrow string is read in the active code page, so the UTF-8
  // name has to be converted first or another folder would be created.
  std::filesystem::create_directories(PathFromUtf8(games + "/bf2"));
  EnvOverride root("RVTEST_GAMES", games);
  GlobalConfig config;
  auto game = std::make_unique<SupportedGame>("bf2", "Battlefield 2", 1);
  game->AddHint({config.platformLetter, "$RVTEST_GAMES/missing"});
  game->AddHint({config.platformLetter, "$RVTEST_GAMES/bf2"});
  config.supportedGames.push_back(std::move(game));
  // The slashes inside the hint stay as written; just the one added at the end is the platform's.
  EXPECT_EQ(ResolveInstallPath(config, "bf2"), games + "/bf2" + config.PathSeparator());
}

#ifdef _WIN32
namespace {
// A key of the current user's registry, written by the test and removed after.
class TestRegistryKey {
 public:
  explicit TestRegistryKey(const std::string& path) : path_(WideFromUtf8(path)) {
    // Opens the key if it exists already, so values left in it by an earlier run that was stopped
    // remain until they are set again.
    RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
  }
  ~TestRegistryKey() {
    // The handle is closed before the key and all below it are deleted by path.
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
  }
  void Set(const std::string& name, const std::string& value, DWORD type = REG_SZ) {
    const std::wstring wide = WideFromUtf8(value);
    // The registry wants the size in bytes with the terminating null included, so an empty value
    // is stored as one wide character, two bytes on Windows.
    RegSetValueExW(key_, WideFromUtf8(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  }

 private:
  std::wstring path_;
  HKEY key_ = nullptr;
};
}  // namespace

// The registry step against values this test writes into the system's
// registry (Wine's, where the Windows tests run).
TEST(ResolveInstallPath, RegistryValuesOfTheSystem) {
  TempDir dir;
  const std::string games = dir.path();
  std::filesystem::create_directories(games + "\\bf2\\mods");
  EnvOverride root("RVTEST_GAMES", games);
  TestRegistryKey key("Software\\RvsetupTest\\Battlefield 2");
  key.Set("InstallDir", games + "\\bf2");
  // Stored with the percent signs in it; the name is resolved from the environment on reading, so
  // the override above must still be in force then.
  key.Set("Expanding", "%RVTEST_GAMES%\\bf2", REG_EXPAND_SZ);
  key.Set("Empty", "");
  // A key, a value name and a folder named in Cyrillic, CJK and Latin letters.
  const std::string named = "\xE6\xB8\xB8\xE6\x88\x8F \xC3\x89t\xC3\xA9";
  std::filesystem::create_directories(PathFromUtf8(games + "\\" + named));
  TestRegistryKey namedKey("Software\\RvsetupTest\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0");
  namedKey.Set("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", games + "\\" + named);
  // Ends at the '@', so that the cases append a value name and, where wanted, a rest.
  const std::string hint = "HKEY_CURRENT_USER[Software\\RvsetupTest\\Battlefield 2]@";
  struct Case {
    const char* name;
    Hints hints;
    std::string expected;
  };
  // "Empty\mods" must give an empty result and not "\mods\". The missing value and the missing key
  // each have a second hint, which shows that the search goes on after them.
  const Case cases[] = {
      {"the value", {{'W', hint + "InstallDir"}}, games + "\\bf2\\"},
      {"value, one separator, rest", {{'W', hint + "InstallDir\\\\mods"}}, games + "\\bf2\\mods\\"},
      {"expandable value", {{'W', hint + "Expanding"}}, games + "\\bf2\\"},
      {"missing value: next hint", {{'W', hint + "Missing"}, {'W', "$RVTEST_GAMES"}}, games + "\\"},
      {"missing key: next hint",
       {{'W', "HKEY_CURRENT_USER[Software\\RvsetupTest\\None]@InstallDir"}, {'W', hint + "InstallDir"}},
       games + "\\bf2\\"},
      {"empty value names nothing", {{'W', hint + "Empty\\mods"}}, ""},
      {"names in any script",
       {{'W',
         "HKEY_CURRENT_USER[Software\\RvsetupTest\\\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0]@"
         "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0"}},
       games + "\\" + named + "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = MakeConfig(true);
    EXPECT_EQ(ResolveInstallPath(*config, MakeGame(c.hints), SystemInstallPathSources()), c.expected);
  }
}
#endif

// An empty function here makes the resolver take a registry expression as a plain path.
TEST(ResolveInstallPath, OnlyTheWindowsBuildReadsTheRegistry) {
#ifdef _WIN32
  EXPECT_TRUE(static_cast<bool>(SystemInstallPathSources().registryValue));
#else
  EXPECT_FALSE(static_cast<bool>(SystemInstallPathSources().registryValue));
#endif
}
