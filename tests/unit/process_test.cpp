#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/digest.h"
#include "base/process.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/update_server.h"

TEST(WindowsCommandLine, QuotesWhatTheWindowsRulesRequire) {
  struct Case {
    const char* argument;
    const char* quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"-ag", "-ag"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\"b", "\"a\\\"b\""},
      // Backslashes are literal except before a quote.
      {"C:\\Games\\BF2\\", "C:\\Games\\BF2\\"},
      {"C:\\My Games\\", "\"C:\\My Games\\\\\""},
      {"x\\\"y", "\"x\\\\\\\"y\""},
      {"\\\\server\\share dir", "\"\\\\server\\share dir\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(QuoteWindowsArgument(c.argument), c.quoted);
  }
}

TEST(WindowsCommandLine, QuotesThePathAndPassesEveryArgumentAfterTheFirst) {
  const std::vector<std::string> arguments = {
      "C:\\old\\rvinstnew.exe", "-ag", "bf2", "-ap", "C:\\Program Files\\EA GAMES\\Battlefield 2\\", "-q"};
  EXPECT_EQ(BuildWindowsCommandLine("C:\\Ravelor\\rvsetup.exe", arguments),
            "\"C:\\Ravelor\\rvsetup.exe\" -ag bf2 -ap "
            "\"C:\\Program Files\\EA GAMES\\Battlefield 2\\\\\" -q");
  EXPECT_EQ(BuildWindowsCommandLine("C:\\rvsetup.exe", {"C:\\rvsetup.exe"}), "\"C:\\rvsetup.exe\"");
}

#ifdef _WIN32
namespace {

// What the started program wrote once it has written `lines` lines: the
// start is asynchronous on Windows, so the file is watched (the bound only
// keeps a program that never starts from hanging the test).
std::string RecordedOnceComplete(const std::string& file, size_t lines) {
  std::string text;
  for (int i = 0; i < 6000; ++i) {
    text = ReadFile(file);
    if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The recorder writes text: its lines end in CR LF on Windows.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

const std::vector<std::string> kArguments = {
    "C:\\old\\rvinstnew.exe", "with blank", "", "say \"hi\"", "C:\\My Games\\", "x\\\"y", "-ap",
    "C:\\Games\\BF2\\",       "-q"};

}  // namespace

// The Windows start runs the program beside this process, which goes on; the
// program gets every argument unchanged through the Windows quoting rules.
TEST(RestartProgram, StartsTheProgramBesideWithEveryArgumentUnchanged) {
  TempDir dir;
  const std::string received = dir.file("received.txt");
  EnvOverride record("RVTEST_RECORD_FILE", received);  // the new process inherits it
  const std::string program = dir.file("rvsetup.exe");
  std::filesystem::copy_file(test_modules::Path(test_modules::kRecordArguments), program);

  ASSERT_TRUE(RestartProgram(program, kArguments));
  std::string expected = program + "\n";
  for (size_t i = 1; i < kArguments.size(); ++i) expected += kArguments[i] + "\n";
  EXPECT_EQ(RecordedOnceComplete(received, kArguments.size()), expected);
}

// The open file cannot be replaced while it is held, so what starts is what
// was checked.
TEST(ProgramFile, HoldsTheFileItCheckedAndStartsIt) {
  TempDir dir;
  const std::string received = dir.file("received.txt");
  EnvOverride record("RVTEST_RECORD_FILE", received);
  const std::string program = dir.file("rvinstnew.exe");
  std::filesystem::copy_file(test_modules::Path(test_modules::kRecordArguments), program);
  const std::string digest = FileDigest(program, 0);

  ProgramFile file(program);
  ASSERT_TRUE(file.IsOpen());
  WriteFile(dir.file("other"), "another build");
  EXPECT_NE(std::rename(dir.file("other").c_str(), program.c_str()), 0);
  EXPECT_EQ(file.Digest(), digest);

  std::string reason;
  ASSERT_TRUE(file.Start(kArguments, reason)) << reason;
  std::string expected = program + "\n";
  for (size_t i = 1; i < kArguments.size(); ++i) expected += kArguments[i] + "\n";
  EXPECT_EQ(RecordedOnceComplete(received, kArguments.size()), expected);
}
#else
// The new copy is a shell script that writes the arguments it received, one a
// line, into a file beside it.
TEST(RestartProgram, ReplacesTheProcessPassingEveryArgument) {
  TempDir dir;
  const std::string program = dir.file("rvsetup.run");
  const std::string received = dir.file("received.txt");
  WriteFile(program,
            "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" + received + "'\n");
  chmod(program.c_str(), 0600);

  std::vector<std::string> arguments = {"/somewhere/rvinstnew.run", "with blank", ""};
  for (int i = 0; i < 12; ++i) arguments.push_back("-a" + std::to_string(i));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RestartProgram(program, arguments);
    _exit(99);  // only when the replacement failed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::string expected = program + "\n";
  for (size_t i = 1; i < arguments.size(); ++i) expected += arguments[i] + "\n";
  EXPECT_EQ(ReadFile(received), expected);

  struct stat info {};
  ASSERT_EQ(stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}
#endif

TEST(RestartProgram, ReportsAFileThatCannotBeStarted) {
  TempDir dir;
  WriteFile(dir.file("garbage.run"), "not a program\n");
  std::filesystem::create_directory(dir.file("folder.run"));
  for (const char* name : {"missing.run", "garbage.run", "folder.run"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(RestartProgram(dir.file(name), {"rvsetup.run", "-q"}));
  }
}

#ifndef _WIN32
namespace {

// Runs `start` in a child process; returns its exit status (-1 for a signal).
template <typename Start>
int InChild(Start start) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    start();
    _exit(99);  // only when the start failed
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// A compiled program and a script both start by their path, made executable
// first, with that path as their first argument and every argument after it.
TEST(ProgramFile, StartsACompiledProgramOrAScriptByItsPath) {
  const std::vector<std::string> arguments = {"/old/rvsetup.run", "with blank", "", "-q"};
  struct Case {
    const char* name;
    std::function<void(const std::string& program, const std::string& received)> make;
  };
  const Case cases[] = {
      {"script",
       [](const std::string& program, const std::string& received) {
         WriteFile(program, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                received + "'\n");
       }},
      {"compiled program",
       [](const std::string& program, const std::string& received) {
         // The recorder writes its arguments to the file the environment names.
         std::filesystem::copy_file(test_modules::Path(test_modules::kRecordArguments), program);
         setenv("RVTEST_RECORD_FILE", received.c_str(), 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string program = dir.file("rvinstnew.run");
    const std::string received = dir.file("received.txt");
    c.make(program, received);
    chmod(program.c_str(), 0600);  // as unpacked from an archive: not executable
    const std::string digest = FileDigest(program, 0);

    ProgramFile file(program);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.Digest(), digest);
    std::string reason;
    EXPECT_EQ(InChild([&] {
                file.Start(arguments, reason);
                std::fprintf(stderr, "not started: %s\n", reason.c_str());
              }),
              0);
    std::string expected = program + "\n";
    for (size_t i = 1; i < arguments.size(); ++i) expected += arguments[i] + "\n";
    EXPECT_EQ(ReadFile(received), expected);
    unsetenv("RVTEST_RECORD_FILE");
  }
}

// The open file is what gets checked; once its name names another file, the
// start is refused rather than starting what was not checked.
TEST(ProgramFile, RefusesANameThatNoLongerNamesTheCheckedFile) {
  TempDir dir;
  const std::string program = dir.file("rvinstnew.run");
  const std::string ran = dir.file("ran.txt");
  WriteFile(program, "#!/bin/sh\necho checked > '" + ran + "'\n");
  const std::string digest = FileDigest(program, 0);

  ProgramFile file(program);
  ASSERT_TRUE(file.IsOpen());
  WriteFile(dir.file("other"), "#!/bin/sh\necho other > '" + ran + "'\n");
  ASSERT_EQ(rename(dir.file("other").c_str(), program.c_str()), 0);
  EXPECT_EQ(file.Digest(), digest);

  std::string reason;
  EXPECT_EQ(InChild([&] {
              if (!file.Start({"/old/rvsetup.run"}, reason)) _exit(reason.empty() ? 98 : 97);
            }),
            97);
  EXPECT_FALSE(std::filesystem::exists(ran));
}
#endif

TEST(ProgramFile, SaysWhyAFileCannotBeStarted) {
  TempDir dir;
  WriteFile(dir.file("garbage.run"), "not a program at all, and no script either");
  ProgramFile garbage(dir.file("garbage.run"));
  ASSERT_TRUE(garbage.IsOpen());
  std::string reason;
  EXPECT_FALSE(garbage.Start({"rvsetup.run"}, reason));
  EXPECT_FALSE(reason.empty());

  ProgramFile missing(dir.file("missing.run"));
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_EQ(missing.Digest(), "");
  reason.clear();
  EXPECT_FALSE(missing.Start({"rvsetup.run"}, reason));
  EXPECT_FALSE(reason.empty());
}
