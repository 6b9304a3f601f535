/*
 * Runs console commands against a recording host and compares the whole log, the returned status
 * and the saved game list with exact expected texts. The fixture writes a small configuration into
 * a temporary directory, makes that the current directory and loads the configuration into its
 * session. Tests seed the list with UserList, issue commands through Run, Add or Remove, and read
 * the file back with Saved. The session lives as long as the test, so commands build on each
 * other, while the host and its log are new for each command.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "config/session.h"
#include "logic/console_logic.h"
#include "support/scoped_current_dir.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

namespace {

using test_platform::AbsolutePath;
constexpr char kSep = test_platform::kSeparator;

// A line of the saved game list as the running system writes it.
std::string Line(const std::string& text) { return text + test_platform::kLineEnd; }

// Records every message as "caption: text" (errors marked) and what the
// command started.
class FakeConsoleHost : public ConsoleHost {
 public:
  // The host keeps a reference, so the session must outlive it. Run meets this by creating the
  // host on its stack around the fixture's session.
  explicit FakeConsoleHost(Session& session) : session_(session) {}
  Session& GetSession() override { return session_; }
  Log log;
  void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) override {
    // Error messages alone get the "error " prefix; other kinds are logged alike, so these tests
    // cannot tell them apart.
    log.push_back((kind == MessageKind::Error ? "error " : "") + caption + ": " + text);
  }
  void ShowAgreementToRead() override { log.push_back("agreement to read"); }
  int RunUpdate() override {
    log.push_back("update");
    return 0;
  }

 private:
  Session& session_;
};

// These texts are compared in full, including the line break at the end, which some messages have
// and others lack. Changing a wording or an ending in the program means changing it here.
const std::string kEmptyListing =
    "Currently Configured Games: No games currently configured.  Please use the -ag and -ap "
    "command-line options to add a game.\n";
const std::string kNoPath =
    "error No Game Path was Specified: The game path was not specified.  Please choose a valid "
    "game install path using the -ag command-line option.";
const std::string kNotFound =
    "error Supported Game Information not Found: Could not find supported game information";
const std::string kDuplicate =
    "error Game Path Already Configured: This game install path has already been added to the "
    "list for update.  Please choose a different game and/or install path.";
const std::string kNotHere =
    "error Game Not Supported on this OS: This game is not supported on this operating system.\n";
const std::string kAdded = "Game Added: Game added to the list.\n";
const std::string kRemoved = "Game Removed: Game removed from the list.\n";

std::string Missing(const std::string& path) {
  return "error Game Install Path does not Exist: The game install path " + path +
         " does not exist.  Please choose a valid game install path.";
}
std::string Invalid(const std::string& number) {
  return "error Invalid Game Index: " + number +
         " is an invalid game index.  Please choose the valid game index for the game you wish to "
         "remove.\n";
}
// Numbers are padded to three digits, so 1 gives "#001:  ". The path is expected complete with its
// final separator, and both columns read "Not Installed" because the listed directories hold no
// modules.
std::string Row(int number, const std::string& abbreviation, const std::string& path) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "#%03d:  ", number);
  return prefix + abbreviation + "\t\"" + path + "\"\tNot Installed  Not Installed\n";
}
// The heading inside the text is fixed while the caption varies: a plain listing uses "Currently
// Configured Games", the one after an add "Games Currently Configured".
std::string Listing(const std::string& caption, const std::vector<std::string>& rows) {
  std::string text = caption + ": Currently Configured Games\n-------------------------------------\n";
  for (const auto& row : rows) text += row;
  return text;
}

// Each test works in its own directory, with a configuration of three games:
// bf2 (this platform, hinted at $RVTEST_GAMES/bf2), nohint (this platform,
// no hint) and wonly (another platform only).
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string here(1, Config().platformLetter);
    // Picks a letter that differs from the running platform's: K on W, and W everywhere else. That
    // keeps wonly foreign wherever the tests run.
    const char other = here == "W" ? 'K' : 'W';
    WriteFile("rvgame.htm",
              "# Latest versions of rvsetup\n"
              "<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 " +
                  here +
                  "\n"
                  "<p> game_hint " +
                  here +
                  " bf2 \"$RVTEST_GAMES/bf2\"\n"
                  "<p> game nohint \"No Hint\"\n<p> game_os nohint " +
                  here +
                  "\n"
                  "<p> game wonly \"Other Only\"\n<p> game_os wonly " +
                  other + "\n");
    std::string error;
    ASSERT_EQ(Config().Load("rvgame.htm", error), 0) << error;
    // These directories must really exist, since adding a game checks its path. The directory
    // "missing", used by a later test, is deliberately not made.
    fs::create_directories(games_ + "/bf2");
    fs::create_directories(games_ + "/two");
  }

  // Loading skips the checks that an add makes, so tests can list paths such as /g/one/ that do
  // not exist on disk.
  void UserList(const std::string& content) {
    WriteFile("rvuser.htm", content);
    Config().LoadUserGameList("rvuser.htm");
  }
  Log Run(ConsoleCommand command, const CommandLineOptions& options = {}) {
    FakeConsoleHost host(session_);
    // The log is the return value, so the status goes into a member and has to be read before the
    // next command replaces it.
    status_ = CarryOutConsoleCommand(command, options, host);
    return host.log;
  }
  // A null path leaves the option out, while a pointer to an empty string gives the option with an
  // empty value. The refused cases below use both.
  Log Add(const std::string& abbreviation, const std::string* path) {
    CommandLineOptions options;
    options.addGame = true;
    options.addGameValue = abbreviation;
    if (path) {
      options.addGamePath = true;
      options.addGamePathValue = *path;
    }
    return Run(ConsoleCommand::AddGame, options);
  }
  Log Remove(long number) {
    CommandLineOptions options;
    options.remove = true;
    options.removeValue = number;
    return Run(ConsoleCommand::Remove, options);
  }
  // The marker tells a file that does not exist from one that is empty, which is what remains
  // after the last game is removed.
  std::string Saved() const { return FileExists("rvuser.htm") ? ReadFile("rvuser.htm") : "(none)"; }

  GlobalConfig& Config() { return session_.Config(); }

  Session session_;
  int status_ = -1;  // the last command's
  TempDir dir_;
  // Members are initialised in the order of their declaration: this one needs the path of dir_,
  // and gamesVariable_ needs games_. Destruction runs backwards, so both end before dir_ does.
  // Keep the order when adding members.
  ScopedCurrentDir inDir_{dir_.path()};
  const std::string games_ = dir_.file("games");
  EnvOverride gamesVariable_{"RVTEST_GAMES", games_};
};

}  // namespace

TEST_F(ConsoleTest, ListsShowTheirTextsUnderTheirCaptions) {
  EXPECT_EQ(Run(ConsoleCommand::List), Log{kEmptyListing});
  // The second path is written without its final separator and is listed with one, so loading adds
  // it.
  UserList("<p> game bf2 " + AbsolutePath("/g/one/") + "\n<p> game nohint " + AbsolutePath("/g/two") + "\n");
  EXPECT_EQ(Run(ConsoleCommand::List),
            Log{Listing("Currently Configured Games", {Row(1, "bf2", AbsolutePath("/g/one/")),
                                                       Row(2, "nohint", AbsolutePath("/g/two/"))})});
  // The game wonly is configured but belongs to another platform, so it is missing from the
  // supported games.
  EXPECT_EQ(Run(ConsoleCommand::ListAbbreviations),
            Log{"Games Supported: Currently Supported Games\n-------------------------------------\n"
                "bf2\t\"Battlefield 2\"\nnohint\t\"No Hint\"\n"});
  EXPECT_EQ(Run(ConsoleCommand::ShowAgreement), Log{"agreement to read"});
  EXPECT_EQ(Run(ConsoleCommand::Update), Log{"update"});
  EXPECT_EQ(Run(ConsoleCommand::None), Log{});
}

TEST_F(ConsoleTest, AddStoresThePathAsGivenWithOneSeparatorAndSaves) {
  GlobalConfig& config = Config();
  const std::string bf2 = games_ + "/bf2";
  // Set by hand so that the effect can be seen: a successful add clears the flag, while the
  // refused adds in a later test leave it set.
  config.securityInfoFetched = true;
  const Log added = Add("bf2", &bf2);
  // The extra parentheses are needed because the preprocessor would otherwise take the comma
  // between the braces as one between macro arguments.
  EXPECT_EQ(added, (Log{kAdded, Listing("Games Currently Configured", {Row(1, "bf2", bf2 + kSep)})}));
  EXPECT_FALSE(config.securityInfoFetched);
  EXPECT_EQ(Saved(), Line("<p> game bf2 " + bf2 + kSep));
  // Nothing is made or changed inside the game's directory.
  EXPECT_TRUE(fs::is_empty(bf2));

  // The same directory again, with or without the separator, is a duplicate.
  const std::string withSeparator = bf2 + kSep;
  EXPECT_EQ(Add("bf2", &withSeparator), Log{kDuplicate});
  EXPECT_EQ(Add("bf2", &bf2), Log{kDuplicate});
  // A path is not tidied: another spelling of the same place is another entry.
  const std::string otherSpelling = games_ + "/two/../bf2";
  // Looking at the first message is enough here, as the saved file below shows both entries.
  EXPECT_EQ(Add("bf2", &otherSpelling).front(), kAdded);
  EXPECT_EQ(Saved(), Line("<p> game bf2 " + bf2 + kSep) + Line("<p> game bf2 " + otherSpelling + kSep));
}

TEST_F(ConsoleTest, AddWithoutAPathTakesTheProposedOne) {
  const std::string bf2 = games_ + "/bf2" + kSep;
  // The proposal comes from the configured hint, with $RVTEST_GAMES replaced by the games
  // directory and a separator added.
  EXPECT_EQ(Add("bf2", nullptr).front(), kAdded);
  EXPECT_EQ(Saved(), Line("<p> game bf2 " + bf2));
  // Now configured there, the proposal still names it: a duplicate.
  EXPECT_EQ(Add("bf2", nullptr), Log{kDuplicate});
}

TEST_F(ConsoleTest, EachRefusedAddSaysWhyAndChangesNothing) {
  // The directory "two" is already listed for bf2, which sets up the duplicate case. The same path
  // with other abbreviations is refused for other reasons.
  UserList("<p> game bf2 " + games_ + "/two" + kSep + "\n");
  const std::string saved = Saved();
  const std::string two = games_ + "/two", missing = games_ + "/missing", empty;
#ifndef _WIN32  // Windows file names cannot hold a line break
  const std::string lineBreak = games_ + "/a\nb";
  fs::create_directories(lineBreak);
#endif
  struct Case {
    const char* name;
    std::string abbreviation;
    const std::string* path;
    std::string message;
  };
  // The cases also fix which reason wins. With no path, the unknown game "xx" is told about the
  // path; given an existing one, it is told that the game is not found.
  const Case cases[] = {
      {"no hint and no path", "nohint", nullptr, kNoPath},
      {"empty path option", "bf2", &empty, kNoPath},
      {"unknown game, no path", "xx", nullptr, kNoPath},
      {"missing directory", "nohint", &missing, Missing(missing + kSep)},
      {"unknown game, existing path", "xx", &two, kNotFound},
      {"abbreviations are exact", "BF2", &two, kNotFound},
      {"already configured", "bf2", &two, kDuplicate},
      {"other platform only", "wonly", &two, kNotHere},
#ifndef _WIN32
      {"a line break", "bf2", &lineBreak,
       "error Game Install Path not Usable: The game install path " + lineBreak + kSep +
           " holds a line break, which the game list cannot store.  Please choose a different "
           "game install path."},
#endif
  };
  GlobalConfig& config = Config();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, so that a refused add that cleared it would be noticed.
    config.securityInfoFetched = true;
    EXPECT_EQ(Add(c.abbreviation, c.path), Log{c.message});
    EXPECT_EQ(status_, kStatusRefused);
    EXPECT_EQ(config.configuredGames.size(), 1u);
    EXPECT_TRUE(config.securityInfoFetched);
    EXPECT_EQ(Saved(), saved);
  }
  // Without the hint's variable the proposal is an empty directory name.
  EnvOverride unset("RVTEST_GAMES");
  // The configuration was loaded while the variable was set, yet the proposal is now "/bf2" with a
  // separator. The hint is therefore expanded when it is used, not when it is read.
  EXPECT_EQ(Add("bf2", nullptr), Log{Missing(std::string("/bf2") + kSep)});
}

TEST_F(ConsoleTest, RemoveTakesTheListedNumber) {
  const std::string one = AbsolutePath("/g/one/"), two = AbsolutePath("/g/two/"),
                    three = AbsolutePath("/g/three/");
  UserList("<p> game bf2 " + one + "\n<p> game nohint " + two + "\n<p> game bf2 " + three + "\n");
  const std::string saved = Saved();
  const Log listing{Listing("Currently Configured Games",
                            {Row(1, "bf2", one), Row(2, "nohint", two), Row(3, "bf2", three)})};
  // Valid numbers are 1 to 3, so these are the neighbours on both sides and the extremes of the
  // type. The message repeats the number, so narrowing it on the way would show in the text.
  for (const long number : {0L, -1L, 4L, LONG_MIN, LONG_MAX}) {
    SCOPED_TRACE(number);
    Log expected{Invalid(std::to_string(number))};
    // A refused removal shows two messages: the reason, then the listing to choose from.
    expected.insert(expected.end(), listing.begin(), listing.end());
    EXPECT_EQ(Remove(number), expected);
    EXPECT_EQ(status_, kStatusRefused);
    EXPECT_EQ(Saved(), saved);
  }
  EXPECT_EQ(Remove(2), Log{kRemoved});
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Saved(), Line("<p> game bf2 " + one) + Line("<p> game bf2 " + three));
  // Numbers are positions in the current list. Once entry 2 is gone the former entry 3 takes its
  // number, so this call removes the last path and the next one removes the first.
  EXPECT_EQ(Remove(2), Log{kRemoved});
  EXPECT_EQ(Remove(1), Log{kRemoved});
  // The file still exists and is empty; a deleted one would read "(none)".
  EXPECT_EQ(Saved(), "");
  EXPECT_EQ(Remove(1), (Log{Invalid("1"), kEmptyListing}));
}

TEST_F(ConsoleTest, AFailedSaveIsReportedAndTheFileKept) {
  UserList("<p> game bf2 /g/one/\n");
  // A directory in the file's place: nothing can be renamed onto it.
  fs::remove("rvuser.htm");
  // The entry loaded above is still in memory, so Remove(1) below passes the number check and
  // fails at the save.
  fs::create_directory("rvuser.htm");
  const std::string two = games_ + "/two";
  const Log added = Add("bf2", &two);
  EXPECT_EQ(status_, kStatusRefused);
  const Log removed = Remove(1);
  EXPECT_EQ(status_, kStatusRefused);
  for (const Log& log : {added, removed}) {
    // One message means that neither the success text nor a listing follows a failed save.
    ASSERT_EQ(log.size(), 1u);
    // The comparison stops at the opening parenthesis, so the reason given after it may vary.
    EXPECT_EQ(log[0].rfind("error Game List not Saved: ERROR:  Cannot save the game list to "
                           "\"rvuser.htm\" (",
                           0),
              0u)
        << log[0];
  }
  EXPECT_TRUE(fs::is_directory("rvuser.htm"));
}

TEST_F(ConsoleTest, ReloadingShowsWhatTheFileHolds) {
  const std::string one = AbsolutePath("/g/one/"), kept = AbsolutePath("/g/kept/");
  // The game "gone" is not in the configuration, so it does not become a configured game, but its
  // line must survive the next save, as must the proxy line.
  UserList("<p> game bf2 " + one + "\n<p> game gone " + kept + "\n<p> proxy host:8080\n");
  GlobalConfig& config = Config();
  // This entry exists in memory alone, and reloading has to drop it.
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>("nohint", AbsolutePath("/g/unsaved/")));
  ReloadSavedGameList(Config());
  ASSERT_EQ(config.configuredGames.size(), 1u);
  EXPECT_EQ(config.configuredGames[0]->path, one);
  std::string error;
  ASSERT_TRUE(config.SaveUserGameList("rvuser.htm", error)) << error;
  EXPECT_EQ(Saved(),
            Line("<p> game bf2 " + one) + Line("<p> game gone " + kept) + Line("<p> proxy host:8080"));
}
