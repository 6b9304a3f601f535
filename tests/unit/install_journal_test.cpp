// A game's files change all together or not at all: a commit stopped at any
// step and then recovered leaves the old set whole or the new set whole, and
// the recovery decides by the digests it finds.
#include "engine/install_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Three files of a game: two replaced (one below "htm"), one new.
const std::map<std::string, std::string> kOld = {{"rvcl.so", "client 1"}, {"htm/kc1.htm", "page 1"}};
const std::map<std::string, std::string> kNew = {
    {"rvcl.so", "client 2"}, {"htm/kc1.htm", "page 2"}, {"rvag.so", "agent 2"}};

class InstallJournalTest : public ::testing::Test {
 protected:
  InstallJournalTest() {
    for (const auto& file : kOld) Write(game, file.first, file.second);
    for (const auto& file : kNew) WriteFile(work.file("new-" + Flat(file.first)), file.second);
  }

  static std::string Flat(std::string name) {
    for (char& c : name)
      if (c == '/') c = '_';
    return name;
  }
  static void Write(const std::string& root, const std::string& relative, const std::string& content) {
    fs::create_directories(fs::path(root + relative).parent_path());
    WriteFile(root + relative, content);
  }
  static InstallRoots Roots(const std::string& root) { return InstallRoots{{root}, '/'}; }

  // Stages the new set and commits it, calling `hook` before each step and
  // asking `inUse` (when given) whether a running program holds a file.
  CommitOutcome Commit(const std::string& root, const InstallStepHook& hook, size_t* failed = nullptr,
                       FileInUseProbe inUse = {}) {
    StagedInstall install(Roots(root), hook, std::move(inUse));
    for (const auto& file : kNew)
      if (!install.Stage(0, file.first, work.file("new-" + Flat(file.first)))) return CommitOutcome::kFailed;
    size_t ignored = 0;
    return install.Commit(failed ? *failed : ignored);
  }
  bool Install(const std::string& root, const InstallStepHook& hook, size_t* failed = nullptr) {
    return Commit(root, hook, failed) == CommitOutcome::kCommitted;
  }

  // "old", "new", or what the game holds instead.
  static std::string SetIn(const std::string& root) {
    auto holds = [&root](const std::map<std::string, std::string>& set, bool othersAbsent) {
      for (const auto& file : set)
        if (!FileExists(root + file.first) || ReadFile(root + file.first) != file.second) return false;
      if (othersAbsent)
        for (const auto& file : kNew)
          if (!set.count(file.first) && FileExists(root + file.first)) return false;
      return true;
    };
    if (holds(kNew, false)) return "new";
    if (holds(kOld, true)) return "old";
    return "mixed";
  }
  static bool Leftovers(const std::string& root) {
    return fs::exists(root + kStagingDirName) || fs::exists(root + kJournalFileName);
  }

  TempDir work;
  const std::string game = work.file("game/rv/");
};

// The process ended before each step in turn (the files as they were at
// that moment are copied aside and recovered as a next start would).
TEST_F(InstallJournalTest, AStopAtAnyStepIsRecoveredToOneWholeSet) {
  struct Case {
    int step;
    const char* before;
    const char* recovered;
  };
  const Case cases[] = {
      {1, "staging the first file", "old"},
      {2, "staging the second file", "old"},
      {3, "staging the third file", "old"},
      {4, "writing the journal", "old"},
      {5, "moving the old page aside", "new"},
      {6, "renaming the new page in", "new"},
      {7, "renaming the agent in, which had no file", "new"},
      {8, "moving the old client aside", "new"},
      {9, "renaming the new client in", "new"},
      {10, "marking the journal committed", "new"},
      {11, "removing staging", "new"},
      {12, "removing the journal", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    const std::string root = work.file("run" + std::to_string(c.step) + "/rv/");
    const std::string image = work.file("image" + std::to_string(c.step) + "/rv/");
    for (const auto& file : kOld) Write(root, file.first, file.second);
    int steps = 0;
    ASSERT_TRUE(Install(root, [&] {
      if (++steps != c.step) return;
      fs::create_directories(image);
      fs::copy(root, image, fs::copy_options::recursive);
    }));
    EXPECT_EQ(steps, 12);
    ASSERT_TRUE(fs::exists(image));
    const RecoveryOutcome outcome = RecoverInstall(Roots(image), {});
    EXPECT_EQ(SetIn(image), c.recovered);
    EXPECT_FALSE(Leftovers(image));
    EXPECT_EQ(outcome == RecoveryOutcome::kFinished, fs::exists(image) && c.step >= 5);
    EXPECT_EQ(SetIn(root), "new");
    EXPECT_FALSE(Leftovers(root));
  }
}

// States a stop can leave, judged by the digests alone.
TEST_F(InstallJournalTest, RecoveryDecidesByTheDigestsItFinds) {
  const std::string a1 = "client 1", a2 = "client 2";
  const auto digestOf = [this](const std::string& content) {
    WriteFile(work.file("digest"), content);
    return DigestOrAbsent(work.file("digest"));
  };
  const JournalEntry client{0, "rvcl.so", digestOf(a1), digestOf(a2)};
  const JournalEntry agent{0, "rvag.so", kAbsentDigest, digestOf("agent 2")};
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;  // below rv
    bool committed;
    RecoveryOutcome outcome;
    std::map<std::string, std::string> after;
  };
  const Case cases[] = {
      {"old moved aside, new still staged",
       {{"previous/rvcl.so", a1}, {"staging/rvcl.so", a2}, {"staging/rvag.so", "agent 2"}},
       false,
       RecoveryOutcome::kFinished,
       {{"rvcl.so", a2}, {"previous/rvcl.so", a1}, {"rvag.so", "agent 2"}}},
      {"one new file in, the other's staged copy lost",
       {{"previous/rvcl.so", a1}, {"rvcl.so", a2}},
       false,
       RecoveryOutcome::kUndone,
       {{"rvcl.so", a1}}},
      {"a staged file damaged",
       {{"rvcl.so", a1}, {"staging/rvcl.so", "client 2 cut"}, {"staging/rvag.so", "agent 2"}},
       false,
       RecoveryOutcome::kUndone,
       {{"rvcl.so", a1}}},
      {"committed, staging not yet removed",
       {{"rvcl.so", a2}, {"rvag.so", "agent 2"}, {"previous/rvcl.so", a1}, {"staging/rvx", "x"}},
       true,
       RecoveryOutcome::kFinished,
       {{"rvcl.so", a2}, {"rvag.so", "agent 2"}, {"previous/rvcl.so", a1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = work.file(std::string("case ") + c.name + "/rv/");
    for (const auto& file : c.files) Write(root, file.first, file.second);
    Write(root, kJournalFileName, JournalText({client, agent}, c.committed));
    EXPECT_EQ(RecoverInstall(Roots(root), {}), c.outcome);
    std::map<std::string, std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      if (entry.is_regular_file())
        after[fs::relative(entry.path(), root).generic_string()] = ReadFile(entry.path().string());
    EXPECT_EQ(after, c.after);
  }
}

TEST_F(InstallJournalTest, AJournalThatCouldLeaveTheGameIsNotFollowed) {
  for (const char* relative : {"../outside", "/etc/passwd", "staging/x", "previous/x", "a/../../b"}) {
    SCOPED_TRACE(relative);
    std::vector<JournalEntry> entries;
    bool committed = false;
    EXPECT_FALSE(
        ParseJournal(JournalText({{0, relative, kAbsentDigest, "AB"}}, false), 1, entries, committed));
  }
  std::vector<JournalEntry> entries;
  bool committed = false;
  EXPECT_FALSE(
      ParseJournal(JournalText({{1, "rvcl.so", kAbsentDigest, "AB"}}, false), 1, entries, committed));
  const JournalEntry entry{0, "htm/a b.htm", "-", "AB"};
  ASSERT_TRUE(ParseJournal(JournalText({entry}, true), 1, entries, committed));
  EXPECT_EQ(entries, std::vector<JournalEntry>{entry});
  EXPECT_TRUE(committed);

  // Read at a start: removed, the game's files left as they are.
  Write(game, kJournalFileName, JournalText({{0, "../outside", kAbsentDigest, "AB"}}, false));
  Write(game, "staging/rvcl.so", "client 2");
  EXPECT_EQ(RecoverInstall(Roots(game), {}), RecoveryOutcome::kDamaged);
  EXPECT_EQ(SetIn(game), "old");
  EXPECT_FALSE(Leftovers(game));
}

// A target that cannot be replaced (here a directory in its place) leaves
// every file of the game as it was.
TEST_F(InstallJournalTest, AFileThatCannotBeMovedLeavesTheWholeOldSet) {
  fs::create_directories(game + "rvag.so");
  size_t failed = 99;
  EXPECT_FALSE(Install(game, {}, &failed));
  EXPECT_EQ(failed, 1u);  // rvag.so, after the page went in
  EXPECT_EQ(ReadFile(game + "rvcl.so"), "client 1");
  EXPECT_EQ(ReadFile(game + "htm/kc1.htm"), "page 1");
  EXPECT_FALSE(Leftovers(game));
  EXPECT_FALSE(fs::exists(game + kPreviousDirName));
}

// Putting the previous set back swaps the two sets, and again back.
TEST_F(InstallJournalTest, ThePreviousSetComesBackWholeAndGoesAgain) {
  ASSERT_TRUE(Install(game, {}));
  for (const char* expected : {"old", "new", "old"}) {
    SCOPED_TRACE(expected);
    StagedInstall install(Roots(game), {});
    std::string failedFile;
    ASSERT_TRUE(StagePreviousSet(install, failedFile)) << failedFile;
    size_t failed = 0;
    ASSERT_EQ(install.Commit(failed), CommitOutcome::kCommitted);
    // The agent, new in the newer set, had no earlier file to put back.
    EXPECT_EQ(ReadFile(game + "rvcl.so"), std::string(expected) == "old" ? "client 1" : "client 2");
    EXPECT_EQ(ReadFile(game + "htm/kc1.htm"), std::string(expected) == "old" ? "page 1" : "page 2");
    EXPECT_FALSE(Leftovers(game));
  }
  // Nothing set aside yet: nothing to put back.
  const std::string fresh = work.file("fresh/rv/");
  Write(fresh, "rvcl.so", "client 1");
  StagedInstall install(Roots(fresh), {});
  std::string failedFile;
  EXPECT_FALSE(StagePreviousSet(install, failedFile));
  EXPECT_EQ(failedFile, "");
}

// A file that a running program holds (Windows refuses to move it) is told
// apart from other failures, whether the commit sees it before anything
// moves or only once the swap reaches it: the game keeps its whole old set.
TEST_F(InstallJournalTest, AFileInUseLeavesTheWholeOldSetAndIsToldApart) {
  struct Case {
    const char* name;
    std::string file;  // the file in use, below rv
    int fromQuestion;  // in use from this question on (counted from 1)
    size_t failed;     // the entry named, in the order staged (kNew's)
  };
  const Case cases[] = {
      {"loaded before the commit", "rvcl.so", 1, 2},
      {"loaded while the page went in", "rvcl.so", 4, 2},
      {"a page held open", "htm/kc1.htm", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = work.file(std::string("case ") + c.name + "/rv/");
    for (const auto& file : kOld) Write(root, file.first, file.second);
    int questions = 0;
    size_t failed = 99;
    EXPECT_EQ(Commit(root, {}, &failed,
                     [&](const std::string& path) {
                       ++questions;
                       return path == root + c.file && questions >= c.fromQuestion;
                     }),
              CommitOutcome::kInUse);
    EXPECT_EQ(failed, c.failed);
    EXPECT_EQ(SetIn(root), "old");
    EXPECT_FALSE(Leftovers(root));
  }
  // Nothing held: the same commit goes through.
  EXPECT_EQ(Commit(game, {}, nullptr, [](const std::string&) { return false; }), CommitOutcome::kCommitted);
  EXPECT_EQ(SetIn(game), "new");
}

}  // namespace
