// Whole-program runs for tests: a copy of the program in a temporary
// directory, started as its own process on the display of the test command
// (xvfb-run), and real input to its windows. One harness for both systems,
// the same calls in every test: on Linux fork and exec and xdotool; the
// Windows build's tests are Windows programs themselves, run under wine64,
// and use CreateProcess and the Win32 API (program_run_windows.h).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/utf16_text.h"
#include "support/temp_dir.h"
#include "support/test_dirs.h"
#include "support/test_platform.h"
#include "support/update_server.h"

// Which build the whole-program tests run: "gui", the window program
// build/rvsetup, unless RVSETUP_TEST_PROGRAM is "cli", the console-only
// program build/cli/rvsetup (the tests without a display are registered a
// second time for it). Also the folder of that build on the servers.
inline std::string FlavourUnderTest() {
  const char* value = std::getenv("RVSETUP_TEST_PROGRAM");
  return value && std::string(value) == "cli" ? "cli" : "gui";
}
inline std::string ProgramUnderTest() {
#ifdef _WIN32
  return rvtest::BinaryDir() + "/rvsetup.exe";
#else
  return rvtest::BinaryDir() + (FlavourUnderTest() == "cli" ? "/cli/rvsetup" : "/rvsetup");
#endif
}

// A program file name as the system under test gives it: base + ".exe" on
// Windows, base + ".run" on Linux.
inline std::string ProgramFileName(const std::string& base) {
#ifdef _WIN32
  return base + ".exe";
#else
  return base + ".run";
#endif
}

// A path with the separators of the system under test (the tests build
// paths with "/", which Windows also accepts; the program writes its own).
inline std::string NativePath(std::string path) {
#ifdef _WIN32
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

// Waits until the file is gone (a program that ends removes it); false when
// it is still there after the limit.
inline bool WaitUntilGone(const std::string& path, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::error_code error;
  while (std::filesystem::exists(PathFromUtf8(path), error)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Waits until a file that a self-update downloads (the new copy) has appeared
// and then been removed again by the restarted program. "" when it has, else
// what was seen. Generous: two starts of the program under an emulator took
// 45 s on a loaded machine; the loop ends as soon as the copy is gone.
inline std::string WaitForCopyToComeAndGo(const std::string& copy) {
  bool appeared = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    const bool exists = std::filesystem::exists(PathFromUtf8(copy), error);
    if (appeared && !exists) return "";
    appeared = appeared || exists;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return appeared ? "the copy stayed" : "no copy appeared";
}

#ifdef _WIN32
#include "program_run_windows.h"
#else

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

// The program under test copied into dir under the given name.
class ProgramRun {
 public:
  ProgramRun(const TempDir& dir, const std::string& name) : path_(dir.file(name)) {
    std::filesystem::copy_file(ProgramUnderTest(), path_, std::filesystem::copy_options::overwrite_existing);
    chmod(path_.c_str(), 0755);
  }
  ~ProgramRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const std::string& path() const { return path_; }
  // The running program's process (a restart by exec keeps it).
  pid_t pid() const { return pid_; }

  // Starts the program with the arguments after its own path. Standard
  // output and error go to files read by Out() and Err().
  void Start(const std::vector<std::string>& arguments) {
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen(output_.file("out").c_str(), "w", stdout);
      std::freopen(output_.file("err").c_str(), "w", stderr);
      std::vector<char*> argv{const_cast<char*>(path_.c_str())};
      for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(path_.c_str(), argv.data());
      _exit(127);
    }
  }

  // The exit status, or -1 when the program did not end within the limit (it
  // is killed then) or was ended by a signal.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int Run(const std::vector<std::string>& arguments) {
    Start(arguments);
    return Wait();
  }

  std::string Out() const { return ReadFile(output_.file("out")); }
  std::string Err() const { return ReadFile(output_.file("err")); }

 private:
  std::string path_;
  TempDir output_;
  pid_t pid_ = -1;
};

// Whole-program runs without a display: the program in a temporary
// directory that holds a configuration of two games (bf2 and cod, on every
// platform), short waits, and update servers that nobody answers.
class NoDisplayProgramTest : public ::testing::Test {
 protected:
  static constexpr char kConfig[] =
      "# Latest versions of rvsetup\n"
      "<p> game bf2 \"Battlefield 2\"\n<p> game_os bf2 W K L\n"
      "<p> game cod \"Call of Duty\"\n<p> game_os cod W K L\n";
  static constexpr char kAccept[] = "--i-accept-the-rv-eula";

  void SetUp() override { WriteFile(dir_.file("rvgame.htm"), kConfig); }
  // The saved game list; "" when there is none.
  std::string UserList() const {
    const std::string file = dir_.file("rvuser.htm");
    return FileExists(file) ? ReadFile(file) : "";
  }

  TempDir dir_;
  ProgramRun program_{dir_, "rvsetup.run"};
  EnvOverride display_{"DISPLAY"};
  EnvOverride wayland_{"WAYLAND_DISPLAY"};
  EnvOverride scale_{"RVSETUP_WAIT_SCALE", "0.01"};
  EnvOverride servers_{"RVSETUP_SECURITY_SERVERS",
                       "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"};
};

inline std::string RunCommand(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

// The first visible window whose title matches the regular expression, once
// it appears; "" when none appears within the limit. xdotool gives up on its
// own when a window vanishes while it looks (an X error, e.g. the dialog
// before this one closing), so one search is retried until the limit. The
// limit is generous: under qemu on a busy machine a first run's main window
// once took more than 30 s, and a limit costs time only when something fails.
inline std::string WaitForWindow(const std::string& titlePattern, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    std::string id =
        RunCommand("timeout " + std::to_string(left.count()) +
                   " xdotool search --sync --onlyvisible --name '" + titlePattern + "' 2>/dev/null");
    id = id.substr(0, id.find('\n'));
    if (!id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

// The first visible window whose title matches, as things stand now: no
// waiting, so that an absence is checked at a moment where the window would
// already be there, not after a guessed time.
inline std::string VisibleWindow(const std::string& titlePattern) {
  std::string id = RunCommand("xdotool search --onlyvisible --name '" + titlePattern + "' 2>/dev/null");
  return id.substr(0, id.find('\n'));
}

// Presses Return in the window: its default button.
inline void PressReturn(const std::string& window) {
  RunCommand("xdotool windowfocus --sync " + window + " key Return 2>&1");
}

// A left click at a point of the window.
inline void ClickAt(const std::string& window, int x, int y) {
  RunCommand("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
             " click 1 2>&1");
}

// Asks the window to close, as a window manager does for the close box
// (there is no window manager under Xvfb).
inline bool SendCloseRequest(const std::string& window) {
  std::unique_ptr<void, int (*)(void*)> x11(dlopen("libX11.so.6", RTLD_NOW), dlclose);
  if (!x11) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11.get(), "XOpenDisplay"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11.get(), "XCloseDisplay"));
  auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11.get(), "XInternAtom"));
  auto sendEvent =
      reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11.get(), "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11.get(), "XFlush"));
  if (!openDisplay || !closeDisplay || !internAtom || !sendEvent || !flush) return false;
  std::unique_ptr<Display, int (*)(Display*)> display(openDisplay(nullptr), closeDisplay);
  if (!display) return false;
  const Window target = std::stoul(window);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = internAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(internAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const bool sent = sendEvent(display.get(), target, False, NoEventMask, &event) != 0;
  flush(display.get());
  return sent;
}

#endif  // _WIN32
