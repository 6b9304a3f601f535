#include "app/text_progress_logic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What a run of reports writes.
std::string Written(bool terminal, const std::vector<std::pair<int, std::string>>& reports) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  TextProgress progress(stream, terminal);
  for (const auto& [percent, text] : reports) EXPECT_TRUE(progress.Report(percent, text));
  progress.Finish();
  std::fclose(stream);
  std::string written(buffer, size);
  std::free(buffer);
  return written;
}

const std::vector<std::pair<int, std::string>> kRun = {
    {0, "Checking for updates"}, {0, ""}, {3, ""}, {3, "Checking for updates"},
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
