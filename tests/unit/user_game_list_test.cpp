#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <csignal>
#include <filesystem>

#include "config/global_config.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {
const char kGames[] =
    "# Latest versions of rvsetup\n"
    "<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 K W\n"
    "<p> game bf3 \"Battlefield 3\"\n<p> game_os bf3 K W\n"
    "<p> game wonly \"Windows Only\"\n<p> game_os wonly W\n";

std::unique_ptr<GlobalConfig> MakeConfig(bool windows) {
  return windows ? std::make_unique<GlobalConfig>('W', OsIdentity{"Windows", 0, 6, 1}, "C:\\U")
                 : std::make_unique<GlobalConfig>('K', OsIdentity{"Unix", 0, 6, 1}, "/home/u/.Ravelor");
}

class UserGameList : public testing::Test {
 protected:
  void SetUp() override { LoadGames(); }
  void LoadGames() {
    WriteFile(dir.file("rvgame.htm"), kGames);
    std::string error;
    ASSERT_EQ(config->Load(dir.file("rvgame.htm"), error), 0);
  }
  bool LoadUser(const std::string& text) {
    WriteFile(userFile, text);
    return config->LoadUserGameList(userFile);
  }
  void Save() {
    std::string error = "left over";
    ASSERT_TRUE(config->SaveUserGameList(userFile, error));
    EXPECT_EQ(error, "");
  }
  void Add(const std::string& abbreviation, const std::string& path) {
    config->AddConfiguredGame(std::make_unique<ConfiguredGame>(abbreviation, path));
  }
  // "abbreviation path#index" for every entry.
  Strings Entries() const {
    Strings entries;
    for (const auto& game : config->configuredGames)
      entries.push_back(game->abbreviation + " " + game->path + "#" + std::to_string(game->index));
    return entries;
  }
  Strings FilesInDir() const {
    Strings names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  std::string userFile = dir.file("rvuser.htm");
  std::unique_ptr<GlobalConfig> config = MakeConfig(false);
};
}  // namespace

TEST_F(UserGameList, ReadsGameAndProxyLines) {
  ASSERT_TRUE(
      LoadUser("<p> game bf2 /games/bf2  \t\n"
               "<P> GAME bf3 /My Games/bf3/\r\n"
               "<p> game bf2    \r"
               "some other line\n"
               "<p> proxy first:1\n"
               "<p> game BF2 /games/upper\n"      // abbreviations are compared exactly
               "<p> game wonly /games/wonly\n"    // not supported on this platform
               "<p> game nosuch /games/nosuch\n"  // not in the configuration
               "<p> proxy proxy.example:8080 trailing\n"
               "<p> game bf2 /last"));
  EXPECT_EQ(Entries(), (Strings{"bf2 /games/bf2/#0", "bf3 /My Games/bf3/#1", "bf2 /#2", "bf2 /last/#3"}));
  EXPECT_EQ(config->GetProxy(), "proxy.example:8080");
  EXPECT_EQ(config->keptUserLines, (Strings{"<p> game BF2 /games/upper", "<p> game wonly /games/wonly",
                                            "<p> game nosuch /games/nosuch"}));

  // Reading again appends: entries double, kept lines are held once.
  ASSERT_TRUE(config->LoadUserGameList(userFile));
  EXPECT_EQ(config->configuredGames.size(), 8u);
  EXPECT_EQ(config->configuredGames.back()->index, 7);
  EXPECT_EQ(config->keptUserLines.size(), 3u);
}

TEST_F(UserGameList, MissingOrUnreadableFileChangesNothing) {
  Add("bf2", "/a/");
  config->proxy = "p:1";
  EXPECT_FALSE(config->LoadUserGameList(dir.file("missing.htm")));
  EXPECT_EQ(config->userGameListError, "");
  const UnreadableFile unreadable;
  // There but unreadable: not an empty list; saving is refused, so the next
  // change cannot replace the entries the file holds.
  for (const std::string& there : {dir.path(), unreadable.path()}) {
    SCOPED_TRACE(there);
    EXPECT_FALSE(config->LoadUserGameList(there));
    EXPECT_EQ(config->userGameListError,
              "ERROR:  The game list \"" + there +
                  "\" cannot be read.  It is left unchanged; check its permissions.");
    EXPECT_EQ(Entries(), Strings{"bf2 /a/#0"});
    EXPECT_EQ(config->GetProxy(), "p:1");
    WriteFile(userFile, "<p> game bf3 /b/\n");
    std::string error;
    EXPECT_FALSE(config->SaveUserGameList(userFile, error));
    EXPECT_EQ(error, config->userGameListError);
    EXPECT_EQ(ReadFile(userFile), "<p> game bf3 /b/\n");
  }
  // Read again once it can be: saving works again.
  EXPECT_TRUE(config->LoadUserGameList(userFile));
  EXPECT_EQ(config->userGameListError, "");
  Save();
}

TEST_F(UserGameList, SavesEntriesKeptLinesAndProxyWithThePlatformsLineEnds) {
  struct Case {
    bool windows;
    std::string path;
    std::string file;
  };
  const Case cases[] = {
      {false, "/g/bf2/", "<p> game bf2 /g/bf2/\n<p> game bf3 /g/bf2/\n<p> game nosuch /x\n<p> proxy h:1\n"},
      {true, "C:\\Games\\bf2\\",
       "<p> game bf2 C:\\Games\\bf2\\\r\n<p> game bf3 C:\\Games\\bf2\\\r\n<p> game nosuch /x\r\n"
       "<p> proxy h:1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    config = MakeConfig(c.windows);
    LoadGames();
    ASSERT_TRUE(LoadUser("<p> proxy h:1\n<p> game nosuch /x\n"));
    Add("bf2", c.path);
    Add("bf3", c.path);
    Save();
    EXPECT_EQ(ReadFile(userFile), c.file);

    // What was saved reads back as the same list.
    config = MakeConfig(c.windows);
    LoadGames();
    ASSERT_TRUE(config->LoadUserGameList(userFile));
    EXPECT_EQ(Entries(), (Strings{"bf2 " + c.path + "#0", "bf3 " + c.path + "#1"}));
    EXPECT_EQ(config->keptUserLines, Strings{"<p> game nosuch /x"});
    EXPECT_EQ(config->GetProxy(), "h:1");
  }
}

TEST_F(UserGameList, SavingAnEmptyList) {
  Save();
  EXPECT_TRUE(FileExists(userFile));
  EXPECT_EQ(ReadFile(userFile), "");
  config->proxy = "h:2";
  Save();
  EXPECT_EQ(ReadFile(userFile), "<p> proxy h:2\n");
}

TEST_F(UserGameList, LinesOfUnknownGamesSurviveASaveWithoutGlobalConfiguration) {
  // Start-up without a usable "rvgame.htm": no game is known.
  config = MakeConfig(false);
  const std::string original = "<p> game bf2 /g/bf2/\n<p> game bf3 /g/bf3\n<p> proxy h:3\n";
  ASSERT_TRUE(LoadUser(original));
  EXPECT_TRUE(config->configuredGames.empty());
  Save();
  EXPECT_EQ(ReadFile(userFile), original);

  // The first fetch brings the configuration and the list is read again: the
  // games become entries and are written once.
  LoadGames();
  ASSERT_TRUE(config->LoadUserGameList(userFile));
  EXPECT_EQ(Entries(), (Strings{"bf2 /g/bf2/#0", "bf3 /g/bf3/#1"}));
  EXPECT_TRUE(config->keptUserLines.empty());
  Save();
  EXPECT_EQ(ReadFile(userFile), "<p> game bf2 /g/bf2/\n<p> game bf3 /g/bf3/\n<p> proxy h:3\n");
}

TEST_F(UserGameList, KeptLineTakenOverByAnEntryIsNotBroughtBack) {
  config = MakeConfig(false);
  ASSERT_TRUE(LoadUser("<p> game bf2 /g/bf2\n<p> game nosuch /n/\n"));
  // An update run loads the configuration; the user then adds the same game.
  LoadGames();
  Add("bf2", "/g/bf2/");
  Save();
  EXPECT_EQ(ReadFile(userFile), "<p> game bf2 /g/bf2/\n<p> game nosuch /n/\n");
  config->RemoveConfiguredGame(0);
  Save();
  EXPECT_EQ(ReadFile(userFile), "<p> game nosuch /n/\n");
}

TEST_F(UserGameList, FailedSaveKeepsThePreviousFileAndSaysWhy) {
  Add("bf2", "/g/bf2/");
  for (int i = 0; i < 20; ++i)
    Add("bf3", "/a/rather/long/directory/name/for/padding/" + std::to_string(i) + "/");
  const std::string previous = "<p> game bf2 /old/\n";

  enum Setup { kNoDirectory, kTargetIsDirectory, kDiskFull };
  // A file-size limit stands for a full disk; Windows has no such limit.
#ifdef _WIN32
  for (Setup setup : {kNoDirectory, kTargetIsDirectory}) {
#else
  for (Setup setup : {kNoDirectory, kTargetIsDirectory, kDiskFull}) {
#endif
    SCOPED_TRACE(setup);
    TempDir place;
    std::string target = place.file("rvuser.htm");
    if (setup == kNoDirectory) target = place.file("gone/rvuser.htm");
    if (setup == kTargetIsDirectory) fs::create_directory(target);
    if (setup == kDiskFull) WriteFile(target, previous);

    std::string error;
    bool saved;
#ifndef _WIN32
    if (setup == kDiskFull) {
      // A file-size limit makes writes fail like a full disk does.
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      small.rlim_cur = 64;
      auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      setrlimit(RLIMIT_FSIZE, &small);
      saved = config->SaveUserGameList(target, error);
      setrlimit(RLIMIT_FSIZE, &old);
      std::signal(SIGXFSZ, oldHandler);
    } else
#endif
    {
      saved = config->SaveUserGameList(target, error);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.rfind("ERROR:  Cannot save the game list to \"" + target + "\" (", 0), 0u) << error;
    EXPECT_EQ(error.substr(error.size() - 35), ").  The previous list is unchanged.");

    Strings left;
    for (const auto& entry : fs::directory_iterator(place.path()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, setup == kNoDirectory ? Strings{} : Strings{"rvuser.htm"});
    if (setup == kDiskFull) {
      EXPECT_EQ(ReadFile(target), previous);
    }
  }
}

TEST_F(UserGameList, SaveReplacesTheFileKeepingItsPermissions) {
  WriteFile(userFile, "<p> game bf2 /old/\n");
  // Windows files have no permission bits to keep (chmod sets only the
  // read-only attribute).
#ifndef _WIN32
  ASSERT_EQ(chmod(userFile.c_str(), 0640), 0);
#endif
  Add("bf3", "/new/");
  Save();
  EXPECT_EQ(ReadFile(userFile), "<p> game bf3 /new/\n");
#ifndef _WIN32
  EXPECT_EQ(fs::status(userFile).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  EXPECT_EQ(FilesInDir(), (Strings{"rvgame.htm", "rvuser.htm"}));
}

TEST_F(UserGameList, IndicesAndListingNumbers) {
  EXPECT_EQ(config->ConfiguredGamesText(),
            "No games currently configured.  Please use the -ag and -ap command-line options to add a "
            "game.\n");
  config->AddConfiguredGame(nullptr);  // ignored
  const std::string one = dir.path() + "/one/", two = dir.path() + "/100% two/";
  fs::create_directories(one);
  fs::create_directories(two);
  Add("bf2", one);
  Add("bf3", one);
  config->RemoveConfiguredGame(0);
  config->RemoveConfiguredGame(7);  // no such entry
  Add("bf2", two);
  EXPECT_EQ(Entries(), (Strings{"bf3 " + one + "#1", "bf2 " + two + "#2"}));
  EXPECT_EQ(config->ConfiguredGamesText(),
            "Currently Configured Games\n"
            "-------------------------------------\n"
            "#001:  bf3\t\"" +
                one +
                "\"\tNot Installed  Not Installed\n"
                "#002:  bf2\t\"" +
                two + "\"\tNot Installed  Not Installed\n");
}

TEST(UserGameListDuplicates, WindowsIgnoresCaseAndTrailingSeparatorLinuxDoesNot) {
  struct Case {
    bool windows;
    const char* abbreviation;
    const char* path;
    bool configured;
  };
  const Case cases[] = {
      {true, "bf2", "C:\\Games\\BF2\\", true},
      {true, "BF2", "c:\\games\\bf2", true},
      {true, "bf2", "C:\\Games\\BF2\\x", false},
      {true, "bf3", "C:\\Games\\BF2", false},
      {true, "bf2", "", false},
      {false, "bf2", "/games/bf2/", true},
      {false, "bf2", "/games/bf2", true},
      {false, "BF2", "/games/bf2/", false},
      {false, "bf2", "/Games/bf2/", false},
      {false, "bf2", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.abbreviation) + " " + c.path);
    auto config = MakeConfig(c.windows);
    ASSERT_EQ(config->IsWindows(), c.windows);
    config->AddConfiguredGame(
        std::make_unique<ConfiguredGame>("bf2", c.windows ? "C:\\Games\\BF2\\" : "/games/bf2/"));
    EXPECT_EQ(config->IsConfigured(c.abbreviation, c.path), c.configured);
  }
}

TEST_F(UserGameList, LinesWithAZeroByteAreKeptByTheNextSave) {
  using namespace std::string_literals;
  const std::string damaged[] = {
      "<p> g\0ame bf2 /g/keyword/"s,  // reads as no line at all
      "<p>\0game bf2 /g/blank/"s,
      "<p> game b\0f2 /g/name/"s,  // an unknown game
      "<p> game bf2 /g/pa\0th/"s,  // an entry
      "<p> pro\0xy h:1"s,
  };
  for (const std::string& line : damaged) {
    SCOPED_TRACE(testing::PrintToString(line));
    config = MakeConfig(false);
    LoadGames();
    const std::string original = "<p> game bf3 /g/first/\n" + line + "\n<p> game bf2 /g/last/\n";
    ASSERT_TRUE(LoadUser(original));
    Add("bf3", "/g/added/");
    Save();
    const std::string saved = ReadFile(userFile);
    for (const std::string& kept :
         {"<p> game bf3 /g/first/\n"s, line + "\n", "<p> game bf2 /g/last/\n"s, "<p> game bf3 /g/added/\n"s})
      EXPECT_NE(saved.find(kept), std::string::npos) << testing::PrintToString(saved);

    // Read again and saved again, the file stays as it is.
    config = MakeConfig(false);
    LoadGames();
    ASSERT_TRUE(config->LoadUserGameList(userFile));
    Save();
    EXPECT_EQ(ReadFile(userFile), saved);
  }
}

TEST_F(UserGameList, KeptLinesOfGamesKnownLaterBecomeEntriesOnce) {
  // Read while the configuration was missing: every game line is kept.
  config = MakeConfig(false);
  ASSERT_TRUE(
      LoadUser("<p> game bf2 /g/bf2\n<p> game nosuch /n/\n<p> game wonly /w/\n<p> game bf3 /g/bf3/\n"));
  Add("bf3", "/g/bf3/");  // already an entry: not made twice
  EXPECT_TRUE(config->AdoptKeptGameLines().empty());
  EXPECT_EQ(config->keptUserLines.size(), 4u);

  LoadGames();
  const std::vector<ConfiguredGame*> adopted = config->AdoptKeptGameLines();
  ASSERT_EQ(adopted.size(), 1u);
  EXPECT_EQ(adopted[0], config->configuredGames.back().get());
  EXPECT_EQ(Entries(), (Strings{"bf3 /g/bf3/#0", "bf2 /g/bf2/#1"}));
  EXPECT_EQ(config->keptUserLines, (Strings{"<p> game nosuch /n/", "<p> game wonly /w/"}));
  EXPECT_TRUE(config->AdoptKeptGameLines().empty());
  Save();
  EXPECT_EQ(ReadFile(userFile),
            "<p> game bf3 /g/bf3/\n<p> game bf2 /g/bf2/\n<p> game nosuch /n/\n<p> game wonly /w/\n");
}
