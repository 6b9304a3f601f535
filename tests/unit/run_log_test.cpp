#include "base/run_log.h"

#include <gtest/gtest.h>

#include <regex>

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
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\dZ \[\d+\] asked: -u \| second line\n)")))
      << first;

  for (int i = 0; i < 400; ++i) LogLine("line " + std::to_string(i) + std::string(40, '.'));
  const std::string now = ReadFile(path), older = ReadFile(path + ".old");
  EXPECT_LE(now.size(), 4096u);
  EXPECT_LE(older.size(), 4096u);
  EXPECT_GT(older.size(), 4000u);
  EXPECT_NE(now.find("line 399."), std::string::npos);
  // The older file ends where the newer one begins.
  const size_t last = older.rfind("line ") + 5;
  const int lastOlder = std::stoi(older.substr(last));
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
