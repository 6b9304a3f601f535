#include "logic/text_progress_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/temp_dir.h"

namespace {

// What a run of reports writes (to a file, opened as binary so that the line
// ends are the ones written on every system).
std::string Written(bool terminal, const std::vector<std::pair<int, std::string>>& reports) {
  const TempDir dir;
  std::FILE* stream = std::fopen(dir.file("progress").c_str(), "wb");
  TextProgress progress(stream, terminal);
  for (const auto& [percent, text] : reports) EXPECT_TRUE(progress.Report(percent, text));
  progress.Finish();
  std::fclose(stream);
  return ReadFile(dir.file("progress"));
}

const std::vector<std::pair<int, std::string>> kRun = {
    {0, "Checking for updates"},     {0, ""},  {3, ""},          {3, "Checking for updates"},
    {40, "Downloading bf2\nclient"}, {41, ""}, {100, "Finished"}};

}  // namespace

TEST(TextProgress, WithoutATerminalEachNewTextIsOneLine) {
  EXPECT_EQ(Written(false, kRun),
            "  0%  Checking for updates\n 40%  Downloading bf2 client\n100%  Finished\n");
}

TEST(TextProgress, OnATerminalOneLineIsRedrawnInPlace) {
  const std::string written = Written(true, kRun);
  EXPECT_EQ(written.find('\n'), written.size() - 1) << written;  // one line, ended at the end
  // One drawing per change of percentage or text: 0, 3, 40, 41, 100.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\r'), 5) << written;
  EXPECT_NE(written.find("\r[############                  ]  40%  Downloading bf2 client"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("\r[##############################] 100%  Finished"), std::string::npos);
  // A shorter text blanks out the rest of the longer one before it.
  EXPECT_NE(written.find("Finished" + std::string(14, ' ') + "\n"), std::string::npos) << written;
}
