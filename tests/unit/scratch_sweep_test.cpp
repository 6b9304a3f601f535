// Scratch files of killed runs: the targets stay whole, and the next start
// removes what was left.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "base/file_replace.h"
#include "base/scratch_file.h"
#include "base/scratch_sweep.h"
#include "config/global_config.h"
#include "config/leftovers.h"
#include "engine/file_install.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32  // used by the killed runs below only
int CountScratch(const std::string& directory) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (IsBesideScratchName(name) || IsTemporaryScratchName(name)) ++count;
  }
  return count;
}
#endif

TEST(ScratchSweep, RecognisesOnlyTheProgramsOwnNames) {
  struct Case {
    const char* name;
    bool beside, temporary;
  };
  const Case cases[] = {
      {".rvuser.htm.rvsAb12Z9", true, false},
      {".rvcl.so.rvs000000", true, false},
      {"rvsAb12Z9", false, true},
      {"rvs12345", false, false},    // five characters
      {"rvsAb12Z9x", false, false},  // seven
      {"rvsAb-2Z9", false, false},
      {".rvsAb12Z9", false, false},  // no target name
      {"rvuser.htm.rvsAb12Z9", false, false},
      {".rvuser.htm.rvsAb12Z", false, false},
      {".rvuser.htm.tmpAb12Z9", false, false},
      {"rvuser.htm", false, false},
      {"rvsetup.run", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsBesideScratchName(c.name), c.beside) << c.name;
    EXPECT_EQ(IsTemporaryScratchName(c.name), c.temporary) << c.name;
  }
}

TEST(ScratchSweep, StartUpRemovesLeftoversOnlyWhereTheyAreOurs) {
  TempDir program, game, temp, data;
  EnvOverride tmpdir(test_platform::kTempVariable, temp.path());
  GlobalConfig config(test_platform::Letter(), test_platform::Os(), data.path());
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", game.path() + test_platform::kSeparator));
  for (const char* sub : {"rv", "rv/htm", "rv/dll"}) fs::create_directories(game.file(sub));

  std::vector<std::string> removed = {
      program.file(".rvuser.htm.rvsAb12Z9"),       program.file(".rvinstnew.run.rvsQQQQQQ"),
      game.file("rv/.rvcl.so.rvs123456"),          game.file("rv/htm/.kc002345.htm.rvsabcdef"),
      game.file("rv/dll/.kc002345.s64.rvsABCDEF"), temp.file("rvsOld001"),
      data.file(".rvmodules.dat.rvsOld001")};
  // The C++ library of the Windows build cannot set a directory's time, which
  // makes a run's directory old.
#ifndef _WIN32
  fs::create_directories(temp.file("rvsOldDir"));
  removed.push_back(temp.file("rvsOldDir/rvsPage01"));
#endif
  const std::vector<std::string> kept = {
      program.file("rvuser.htm"),
      program.file("rvsNotOurs"),
      game.file("rv/rvcl.so"),
      game.file(".rvcl.so.rvs123456"),  // the game directory itself is not ours
      temp.file("rvsNew001"),           // may belong to a run that is going on
      temp.file(".x.rvs123456"),
      temp.file("rvsNewDir/rvsPage01"),       // the directory of a run that may be going on
      data.file(".rvmodules.dat.rvsNew001"),  // the data directory is shared without a lock
      data.file("rvmodules.dat")};
  fs::create_directories(temp.file("rvsNewDir"));
  for (const auto& path : removed) WriteFile(path, "x");
  for (const auto& path : kept) WriteFile(path, "x");
  fs::create_directory(program.file(".dir.rvs123456"));  // a directory is never removed
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(49);
  fs::last_write_time(temp.file("rvsOld001"), old);
  fs::last_write_time(temp.file(".x.rvs123456"), old);
#ifndef _WIN32
  fs::last_write_time(temp.file("rvsOldDir"), old);
#endif
  fs::last_write_time(data.file(".rvmodules.dat.rvsOld001"), old);

  RemoveLeftoverScratchFiles(config, program.path());
  for (const auto& path : removed) EXPECT_FALSE(FileExists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(FileExists(path)) << path;
  EXPECT_TRUE(fs::is_directory(program.file(".dir.rvs123456")));
  EXPECT_FALSE(fs::exists(temp.file("rvsOldDir")));
}

// Killing a writer at random moments needs fork: a Windows process cannot
// run a copy of this one's state.
#ifndef _WIN32
// Runs `work` in a child over and over and kills it at a random moment,
// `rounds` times; after each kill `check` sees the state it left.
template <typename Work, typename Check>
void KillAtRandomPoints(int rounds, Work work, Check check) {
  std::mt19937 random(1414);
  // Once here first, so that each child starts with the work's code warm: under
  // an emulator a child's first pass can outlast every kill delay.
  work(0);
  for (int round = 0; round < rounds; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (unsigned i = 0;; ++i) work(i);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    check();
  }
}

TEST(KilledRuns, TargetsAreOldOrNewAndTheNextStartLeavesNoScratch) {
  TempDir program, game, temp;
  EnvOverride tmpdir("TMPDIR", temp.path());
  GlobalConfig config;
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", game.path() + "/"));
  fs::create_directories(game.file("rv/htm"));
  fs::create_directories(game.file("rv/dll"));

  // The list: a short and a long version saved in turn.
  std::string shortList = "<p> game bf2 /short/\n", longList;
  for (int i = 0; i < 3000; ++i) longList += "<p> game bf2 /games/entry" + std::to_string(i) + "/\n";
  const std::string list = program.file("rvuser.htm");
  WriteFile(list, shortList);
  int leftBehind = 0;
  KillAtRandomPoints(
      40,
      [&](unsigned i) {
        std::string reason;
        ReplaceFileContent(list, i % 2 ? longList : shortList, reason);
      },
      [&] {
        const std::string now = ReadFile(list);
        EXPECT_TRUE(now == shortList || now == longList) << now.size() << " bytes";
        leftBehind += CountScratch(program.path());
        RemoveLeftoverScratchFiles(config, program.path());
        EXPECT_EQ(CountScratch(program.path()), 0);
      });

  // A module installed over and over from two different libraries.
  const std::string first(1 << 20, 'a'), second(3 << 19, 'b');
  WriteFile(temp.file("first.so"), first);
  WriteFile(temp.file("second.so"), second);
  const std::string module = game.file("rv/rvcl.so");
  WriteFile(module, first);
  KillAtRandomPoints(
      40, [&](unsigned i) { CopyFileInto(temp.file(i % 2 ? "second.so" : "first.so"), module); },
      [&] {
        const std::string now = ReadFile(module);
        EXPECT_TRUE(now == first || now == second) << now.size() << " bytes";
        leftBehind += CountScratch(game.file("rv"));
        RemoveLeftoverScratchFiles(config, program.path());
        EXPECT_EQ(CountScratch(game.file("rv")), 0);
      });
  // The kills did land inside writes (else the test shows nothing).
  EXPECT_GT(leftBehind, 0);
}
#endif

}  // namespace
