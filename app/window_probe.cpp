#include "app/window_probe.h"

#ifdef _WIN32

#include <windows.h>

#include <string>

namespace {

// The system's error code with its text, on one line; "" for none (Wine
// without a display sets none).
std::string SystemReason(DWORD code) {
  if (code == 0) return std::string();
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string reason;
  if (length > 0) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    reason.resize(bytes > 0 ? bytes : 0);
    if (bytes > 0)
      WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), reason.data(), bytes, nullptr,
                          nullptr);
  }
  if (buffer) LocalFree(buffer);
  for (char& c : reason)
    if (c == '\r' || c == '\n') c = ' ';
  while (!reason.empty() && (reason.back() == ' ' || reason.back() == '.')) reason.pop_back();
  return "error " + std::to_string(code) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

std::string WindowsUnavailableLine() {
  // A hidden top-level window of a class the system always has, made and
  // destroyed at once: the program's own windows are of the same kind.
  SetLastError(0);
  HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  if (probe) {
    DestroyWindow(probe);
    return std::string();
  }
  const std::string reason = SystemReason(GetLastError());
  return "rvsetup: no window can be shown in this session" + (reason.empty() ? "" : " (" + reason + ")") +
         "; the program needs a desktop to run.\n";
}

#endif
