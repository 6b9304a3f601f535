// The Windows half of the whole-program harness (program_run.h): the test
// program is itself a Windows program, run under wine64 on the display of the
// test command, so it starts rvsetup.exe with CreateProcess and drives its
// windows through the Win32 API, whose windows under Wine are the X windows
// on that display. (A Windows process under Wine can start a Linux program
// such as xdotool, but gets neither its exit status nor its output back.)
// Window identifiers are the windows' handles, written as decimal numbers.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "base/system_calls.h"
#include "base/utf16_text.h"
#include "support/temp_dir.h"
#include "support/test_dirs.h"

// The program under test copied into dir under the given name.
class ProgramRun {
 public:
  ProgramRun(const TempDir& dir, const std::string& name) : ProgramRun(dir.file(name)) {}
  // The program under test copied to `path` (UTF-8), whose folder exists.
  explicit ProgramRun(std::string path) : path_(std::move(path)) {
    std::filesystem::copy_file(PathFromUtf8(ProgramUnderTest()), PathFromUtf8(path_),
                               std::filesystem::copy_options::overwrite_existing);
  }
  ~ProgramRun() { Stop(); }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  const std::string& path() const { return path_; }
  // The running program's process id (0 when none runs).
  DWORD pid() const { return process_ ? GetProcessId(process_) : 0; }

  // Starts the program with the arguments after its own path, quoted as the
  // program's own restart quotes them. Standard output and error go to files
  // read by Out() and Err(). Names and arguments are UTF-8, started wide, as
  // a player's shell starts the program.
  void Start(const std::vector<std::string>& arguments) {
    Stop();
    std::vector<std::string> all{path_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = WideFromUtf8(BuildWindowsCommandLine(path_, all));
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE out = CreateFileW(WideFromUtf8(output_.file("out")).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const HANDLE err = CreateFileW(WideFromUtf8(output_.file("err")).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION started{};
    if (CreateProcessW(WideFromUtf8(path_).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       nullptr, &startup, &started)) {
      CloseHandle(started.hThread);
      process_ = started.hProcess;
    } else {
      ADD_FAILURE() << "cannot start " << path_ << ": error " << GetLastError();
    }
    CloseHandle(out);
    CloseHandle(err);
  }

  // From now on the process that shows this window is the program under
  // test: a program that hands over to a new copy ends, and the copy goes on.
  bool Follow(const std::string& window) {
    DWORD id = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(std::stoull(window)), &id);
    const HANDLE process =
        id ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id)
           : nullptr;
    if (!process) return false;
    Stop();
    process_ = process;
    return true;
  }

  // The exit status, or -1 when the program did not end within the limit (it
  // is killed then). The limits here are longer than Linux's: Wine starts
  // a program and its windows more slowly, more so on a busy machine, and a
  // limit costs time only when something is wrong.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    if (!process_) return -1;
    const DWORD waited = WaitForSingleObject(process_, static_cast<DWORD>(limit.count() * 1000));
    DWORD status = 0;
    const bool ended = waited == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &status);
    if (!ended) TerminateProcess(process_, 255);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
    return ended ? static_cast<int>(status) : -1;
  }

  int Run(const std::vector<std::string>& arguments) {
    Start(arguments);
    return Wait();
  }

  std::string Out() const { return ReadFile(output_.file("out")); }
  std::string Err() const { return ReadFile(output_.file("err")); }

 private:
  void Stop() {
    if (!process_) return;
    TerminateProcess(process_, 255);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
    process_ = nullptr;
  }

  std::string path_;
  TempDir output_;
  HANDLE process_ = nullptr;
};

namespace program_windows {

inline HWND Handle(const std::string& window) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(window)));
}

struct WindowSearch {
  std::regex pattern;
  HWND found = nullptr;
};

inline BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  if (!IsWindowVisible(window)) return TRUE;
  wchar_t title[512];
  const int length = GetWindowTextW(window, title, 512);
  char text[2048];
  const int size = WideCharToMultiByte(CP_UTF8, 0, title, length, text, sizeof text, nullptr, nullptr);
  if (!std::regex_search(std::string(text, size > 0 ? size : 0), search.pattern)) return TRUE;
  search.found = window;
  return FALSE;
}

// The first visible top-level window whose title matches, in the system's
// order (topmost first).
inline std::string FindVisible(const std::string& titlePattern) {
  WindowSearch search{std::regex(titlePattern, std::regex::extended), nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found ? std::to_string(reinterpret_cast<uintptr_t>(search.found)) : "";
}

// Makes the window the one that receives keys, as a click on it would, once
// its thread handles messages: under Wine a window that has only just
// appeared may not take the focus yet.
inline void Focus(HWND window) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &ignored);
  for (int i = 0; i < 200 && IsWindow(window) && GetForegroundWindow() != window; ++i) {
    SetForegroundWindow(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Whether a pressed window has done something: it is gone or hidden, or a
// window it opened over itself has disabled it.
inline bool Reacted(HWND window) {
  return !IsWindow(window) || !IsWindowVisible(window) || !IsWindowEnabled(window);
}

// Sends the input to the window until it reacts. Wine sometimes loses input
// sent to a window that has only just appeared; a window that has not
// reacted after a while, and is still there and enabled, is pressed again.
// Every press in the tests closes its window or opens one over it.
template <typename Send>
void PressUntilReacted(HWND window, Send send) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Reacted(window) && std::chrono::steady_clock::now() < deadline) {
    Focus(window);
    if (Reacted(window)) return;
    send();
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Reacted(window) && std::chrono::steady_clock::now() < again)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace program_windows

// The first visible window whose title matches the regular expression, once
// it appears; "" when none appears within the limit.
inline std::string WaitForWindow(const std::string& titlePattern, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    const std::string found = program_windows::FindVisible(titlePattern);
    if (!found.empty() || std::chrono::steady_clock::now() > deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Waits until no running program holds the file: a program file is held
// for as long as a process runs it. False when it is still held after the
// limit.
inline bool WaitUntilFileFree(const std::string& path,
                              std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (IsFileInUse(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The first visible window whose title matches, as things stand now.
inline std::string VisibleWindow(const std::string& titlePattern) {
  return program_windows::FindVisible(titlePattern);
}

// Presses Return in the window: its default button. The key goes through
// the system's input queue, as a real key does.
inline void PressReturn(const std::string& window) {
  program_windows::PressUntilReacted(program_windows::Handle(window), [] {
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_RETURN;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
  });
}

// A left click at a point of the window's client area.
inline void ClickAt(const std::string& window, int x, int y) {
  const HWND handle = program_windows::Handle(window);
  program_windows::PressUntilReacted(handle, [handle, x, y] {
    POINT point{x, y};
    ClientToScreen(handle, &point);
    SetCursorPos(point.x, point.y);
    INPUT clicks[2] = {};
    clicks[0].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1] = clicks[0];
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
  });
}

// Asks the window to close, as its close box does.
inline bool SendCloseRequest(const std::string& window) {
  return PostMessageW(program_windows::Handle(window), WM_CLOSE, 0, 0) != 0;
}

// The text of a message box (the system's message window): the texts of
// its static controls, one per line. (The library shows it as a task
// dialog where the system has one, whose controls have no fixed numbers.)
inline std::string MessageText(const std::string& window) {
  std::string text;
  EnumChildWindows(
      program_windows::Handle(window),
      [](HWND child, LPARAM data) -> BOOL {
        char kind[64];
        if (!GetClassNameA(child, kind, sizeof kind) || lstrcmpiA(kind, "Static") != 0) return TRUE;
        wchar_t wide[8192];
        DWORD_PTR length = 0;
        if (!SendMessageTimeoutW(child, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG,
                                 5000, &length))
          return TRUE;
        char utf8[4 * 8192];
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8, sizeof utf8,
                                             nullptr, nullptr);
        auto& all = *reinterpret_cast<std::string*>(data);
        if (size <= 0) return TRUE;
        if (!all.empty()) all += "\n";
        all += std::string(utf8, size);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}
