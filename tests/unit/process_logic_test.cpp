/*
 * Checks the quoting of a Windows command line as plain text, and the restart of the program by
 * really replacing a process. The restart runs in a forked child, whose exit status and output
 * file tell the test what happened.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/process_logic.h"
#include "support/temp_dir.h"

TEST(WindowsCommandLine, QuotesWhatTheWindowsRulesRequire) {
  struct Case { const char* argument; const char* quoted; };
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
  const std::vector<std::string> arguments = {"C:\\old\\rvinstnew.exe", "-ag", "bf2", "-ap",
                                              "C:\\Program Files\\EA GAMES\\Battlefield 2\\", "-q"};
  EXPECT_EQ(BuildWindowsCommandLine("C:\\Ravelor\\rvsetup.exe", arguments),
            "\"C:\\Ravelor\\rvsetup.exe\" -ag bf2 -ap "
            "\"C:\\Program Files\\EA GAMES\\Battlefield 2\\\\\" -q");
  EXPECT_EQ(BuildWindowsCommandLine("C:\\rvsetup.exe", {"C:\\rvsetup.exe"}), "\"C:\\rvsetup.exe\"");
}

// The new copy is a shell script that writes the arguments it received, one a
// line, into a file beside it.
TEST(RestartProgram, ReplacesTheProcessPassingEveryArgument) {
  TempDir dir;
  const std::string program = dir.file("rvsetup.run");
  const std::string received = dir.file("received.txt");
  WriteFile(program, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                         received + "'\n");
  // The script starts out not executable, so the 0755 found at the end must come from
  // RestartProgram.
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
  // The first argument is replaced by the program's own path, so the old name is left out here.
  for (size_t i = 1; i < arguments.size(); ++i) expected += arguments[i] + "\n";
  EXPECT_EQ(ReadFile(received), expected);

  struct stat info {};
  ASSERT_EQ(stat(program.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

TEST(RestartProgram, ReturnsWhenTheFileCannotBeStarted) {
  TempDir dir;
  // Returning is the whole check: a successful start would have replaced the test process.
  RestartProgram(dir.file("missing.run"), {"rvsetup.run", "-q"});
  SUCCEED();
}
