/*
 * Reads the facts that identify a file's current state, and the clock to compare its times with,
 * once through Win32 handles and once through stat. Both variants deliver times as nanoseconds
 * since 1970, so callers see one scale on either system. An identity is filled in only after the
 * checks have passed; on failure the caller's struct keeps its old values.
 */
#include "base/file_identity.h"

#include <sys/stat.h>

#include <chrono>

#ifdef _WIN32
// The status-change time comes from GetFileInformationByHandleEx (Vista on).
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
// Has to be set before windows.h is included, which decides by it what to declare.
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>

#include "base/utf16_text.h"
#endif

#ifdef _WIN32

namespace {
// FILETIME counts 100 ns steps since 1601-01-01.
constexpr int64_t kFileTimeTo1970 = 116444736000000000LL;

// One second after 1970 is kFileTimeTo1970 + 10000000 ticks, which gives 10000000 * 100 =
// 1000000000 ns. Earlier times come out negative.
int64_t FromFileTime(int64_t ticks) { return (ticks - kFileTimeTo1970) * 100; }

int64_t FromFileTime(const FILETIME& time) {
  return FromFileTime(
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

// Created only after the handle has been checked, so the returns that follow all close a valid
// handle.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { CloseHandle(handle); }
};
}  // namespace

bool ReadFileIdentity(const std::string& path, FileIdentity& identity) {
  // Asking for attributes only, and sharing everything, lets this work while other programs have
  // the file open for reading, writing or deletion.
  const HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  HandleCloser closer{handle};
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(handle, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
    return false;
  identity.device = info.dwVolumeSerialNumber;
  // The halves are widened before the shift: high 1 and low 5 give 4294967301.
  identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  identity.modifiedNs = FromFileTime(info.ftLastWriteTime);
  identity.changedNs = FromFileTime(basic.ChangeTime.QuadPart);
  return true;
}

int64_t FileClockNowNs() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return FromFileTime(now);
}

#else

bool ReadFileIdentity(const std::string& path, FileIdentity& identity) {
  struct stat info {};
  // stat follows links, so a link yields the identity of the file it leads to.
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<int64_t>(info.st_size);
  // Widened before multiplying, so that a 32-bit time_t cannot overflow: 2 s and 5 ns give
  // 2000000005.
  identity.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  identity.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return true;
}

int64_t FileClockNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

#endif
