// Shared start of the in-process window tests: each test file includes this
// once and calls RunGuiTests from its main. It starts the GUI library on the
// display given by DISPLAY (the test command runs under xvfb-run), turns the
// library's assertion failures and unexpected modal dialogs into test
// failures, and ends a test that hangs in a modal loop after a time.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/testing.h>

#include "config/module_probe.h"

// Modal-dialog hook whose failures are test failures. A dialog that nothing
// expected is reported and then answered with Cancel instead of being shown,
// so that it cannot block the test.
class TestModalHook : public wxTestingModalHook {
 public:
  TestModalHook(const char* file = nullptr, int line = 0, const char* func = nullptr)
      : wxTestingModalHook(file, line, func), file_(file ? file : __FILE__), line_(line) {}

 protected:
  int Enter(wxDialog* dialog) override {
    const int answer = wxTestingModalHook::Enter(dialog);
    return answer == wxID_NONE ? wxID_CANCEL : answer;
  }
  void ReportFailure(const wxString& message) override {
    ADD_FAILURE_AT(file_, line_) << message.utf8_string();
  }

 private:
  const char* file_;
  int line_;
};
#undef wxTEST_DIALOG_HOOK_CLASS
#define wxTEST_DIALOG_HOOK_CLASS TestModalHook

// Runs code during which no modal dialog may appear.
#define EXPECT_NO_DIALOG(code)                      \
  do {                                              \
    TestModalHook noDialogHook(__FILE__, __LINE__); \
    code;                                           \
  } while (false)

// Lets the library handle what is queued: pending events, idle handlers and
// windows waiting to be deleted.
inline void ProcessEvents() {
  wxTheApp->Yield(true);
  wxTheApp->ProcessIdle();
}

namespace gui_test {

// Ends the whole test process when one test runs longer than the limit
// (a modal window that nothing closes would otherwise block for ever). The
// state is static: the checking thread outlives the listener object.
struct WatchdogState {
  std::mutex mutex;
  std::string name;
  std::chrono::steady_clock::time_point deadline;
  bool running = false;
};
inline WatchdogState& Watched() {
  static WatchdogState* state = new WatchdogState();  // never destroyed
  return *state;
}

class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {
    const long long seconds = limit.count();
    std::thread([seconds] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        WatchdogState& state = Watched();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.running && std::chrono::steady_clock::now() > state.deadline) {
          std::fprintf(stderr, "\nWATCHDOG: %s did not finish within %lld s\n", state.name.c_str(), seconds);
          _exit(3);
        }
      }
    }).detach();
  }
  void OnTestStart(const ::testing::TestInfo& info) override {
    WatchdogState& state = Watched();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.name = std::string(info.test_suite_name()) + "." + info.name();
    state.deadline = std::chrono::steady_clock::now() + limit_;
    state.running = true;
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    WatchdogState& state = Watched();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.running = false;
  }

 private:
  std::chrono::seconds limit_;
};

inline void OnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                     const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_string().c_str(), line)
      << "wx assertion " << cond.utf8_string() << " in " << func.utf8_string() << ": " << msg.utf8_string();
}

}  // namespace gui_test

inline int RunGuiTests(int argc, char** argv) {
  // The windows read installed versions, which starts copies of this program
  // to ask module libraries: such a copy does only that.
  if (IsModuleProbeCommand(argc, argv)) return RunModuleProbe(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "These tests need a display: run them under xvfb-run.\n");
    return 1;
  }
  wxSetAssertHandler(gui_test::OnAssert);
  ::testing::UnitTest::GetInstance()->listeners().Append(new gui_test::Watchdog(std::chrono::seconds(60)));
  const int result = RUN_ALL_TESTS();
  wxEntryCleanup();
  return result;
}
