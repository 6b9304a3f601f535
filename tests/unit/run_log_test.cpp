/*
 * Checks the run log by reading back the files it leaves on disk. The log is process-wide:
 * OpenRunLog sets path and byte bound, and each later LogLine uses them without a handle, so
 * forked children inherit an open log. A line that would pass the bound moves the full file to the
 * ".old" name and starts a new one. Numbered lines let the tests see whether a rotation lost or
 * repeated any.
 */
#include "base/run_log.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <regex>
#include <vector>

#include "support/temp_dir.h"
#include "support/update_server.h"

TEST(RunLog, LinesAreDatedAndKeptToTheBoundWithOneOlderFile) {
  TempDir dir;
  const std::string path = dir.file("run.log");
  LogLine("before the log is open: nowhere");
  EXPECT_FALSE(FileExists(path));

  OpenRunLog(path, 4096);
  LogLine("asked: -u\nsecond line\r\n");
  const std::string first = ReadFile(path);
  // One call makes one line: the inner newline becomes " | " and the trailing "\r\n" is dropped.
  EXPECT_TRUE(std::regex_match(
      first, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ \[\d+\] asked: -u \| second line\n)")))
      << first;

  for (int i = 0; i < 400; ++i) LogLine("line " + std::to_string(i) + std::string(40, '.'));
  const std::string now = ReadFile(path), older = ReadFile(path + ".old");
  EXPECT_LE(now.size(), 4096u);
  EXPECT_LE(older.size(), 4096u);
  // A line here is about 80 bytes, so a file rotated only when the next one no longer fits holds
  // more than 4096 - 80 = 4016.
  EXPECT_GT(older.size(), 4000u);
  EXPECT_NE(now.find("line 399."), std::string::npos);
  // The older file ends where the newer one begins.
  const size_t last = older.rfind("line ") + 5;
  const int lastOlder = std::stoi(older.substr(last));
  // The bracket before and the dot after pin the whole number, so 39 cannot match inside 399.
  EXPECT_NE(now.find("] line " + std::to_string(lastOlder + 1) + "."), std::string::npos);
  EXPECT_EQ(now.find("] line " + std::to_string(lastOlder) + "."), std::string::npos);
  OpenRunLog("", 0);
}

TEST(RunLog, TheBoundIsASetting) {
  for (const auto& [value, bytes] : std::vector<std::pair<const char*, uint64_t>>{
           {nullptr, 1048576}, {"", 1048576}, {"65536", 65536}, {"100", 1048576}, {"12x", 1048576}}) {
    auto setting = value ? std::make_unique<EnvOverride>("RVSETUP_LOG_BYTES", value)
                         : std::make_unique<EnvOverride>("RVSETUP_LOG_BYTES");
    EXPECT_EQ(RunLogBytesSetting(), bytes) << (value ? value : "(unset)");
  }
}

#ifndef _WIN32  // copies of the program are forked processes here
TEST(RunLog, CopiesRotatingAtOnceNeverDropTheOlderFile) {
  TempDir dir;
  const std::string path = dir.file("rvsetup.log");
  constexpr uint64_t kBound = 4096;
  constexpr int kCopies = 3, kLines = 2000;
  // Lines of about 100 bytes: whatever a rotation moves to the older file
  // is a full log, at least the bound less one line.
  constexpr int64_t kFullOlder = kBound - 200;
  OpenRunLog(path, kBound);
  std::vector<pid_t> copies;
  for (int copy = 0; copy < kCopies; ++copy) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int barelyBegun = 0;
      for (int i = 0; i < kLines; ++i) {
        LogLine("copy " + std::to_string(copy) + " line " + std::to_string(i) + " " + std::string(50, '.'));
        struct stat older {};
        // Before the first rotation there is no older file, and stat failing is not counted.
        if (stat((path + ".old").c_str(), &older) == 0 && older.st_size < kFullOlder) ++barelyBegun;
      }
      // The child must not run on into the parent's loop and checks; its verdict travels in the
      // exit code.
      _exit(barelyBegun == 0 ? 0 : 1);
    }
    copies.push_back(pid);
  }
  for (const pid_t pid : copies) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a barely begun log replaced the older one";
  }
  OpenRunLog("", 0);

  // Of each copy's lines the two files hold an unbroken run up to its last
  // (a copy that ended early may have had all of its lines rotated away).
  const std::string both = ReadFile(path + ".old") + ReadFile(path);
  EXPECT_GE(static_cast<int64_t>(ReadFile(path + ".old").size()), kFullOlder);
  int copiesWithLines = 0;
  for (int copy = 0; copy < kCopies; ++copy) {
    SCOPED_TRACE(copy);
    const std::string prefix = "] copy " + std::to_string(copy) + " line ";
    std::vector<int> numbers;
    for (size_t at = both.find(prefix); at != std::string::npos; at = both.find(prefix, at + 1))
      numbers.push_back(std::stoi(both.substr(at + prefix.size())));
    if (numbers.empty()) continue;
    ++copiesWithLines;
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers.back(), kLines - 1);
    // With 1990 to 1999 kept, 1999 - 1990 + 1 = 10 numbers are due; a lost line leaves fewer, a
    // doubled one more.
    EXPECT_EQ(numbers.back() - numbers.front() + 1, static_cast<int>(numbers.size()));
  }
  EXPECT_GE(copiesWithLines, 1);
}
#endif
