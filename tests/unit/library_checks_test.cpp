// The window program's answer to a failed check of the window library: one
// line on standard error, from whichever thread, and the program goes on.
#include <gtest/gtest.h>

#include <wx/debug.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/library_checks.h"

namespace {

// Fails one check of the library's own kind, with its message.
void FailACheck(const char* message) { wxFAIL_MSG(message); }

}  // namespace

TEST(LibraryChecks, AFailedCheckOnAnyThreadIsOneLineAndTheRunGoesOn) {
  const wxAssertHandler_t previous = wxSetAssertHandler(nullptr);
  ReportLibraryChecksOnStandardError();
  testing::internal::CaptureStderr();
  FailACheck("on the first thread");
  // Several threads at once, so that checks fail while others are being
  // reported (the library's own handler traps then).
  constexpr int kThreads = 4;
  constexpr int kChecksEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kChecksEach; ++i) FailACheck("on another thread\nwith a second line");
    });
  for (std::thread& thread : threads) thread.join();
  const std::string output = testing::internal::GetCapturedStderr();
  wxSetAssertHandler(previous);

  std::istringstream lines(output);
  std::string line;
  int first = 0, others = 0;
  while (std::getline(lines, line)) {
    SCOPED_TRACE(line);
    EXPECT_EQ(line.rfind("rvsetup: a check of the window library failed in ", 0), 0u);
    EXPECT_NE(line.find("FailACheck (library_checks_test.cpp:"), std::string::npos);
    if (line.find(", on the first thread") != std::string::npos) ++first;
    if (line.find(", on another thread with a second line") != std::string::npos) ++others;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(others, kThreads * kChecksEach);
}
