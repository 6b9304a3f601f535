#ifdef _WIN32
#define _CRT_RAND_S  // rand_s
#endif
#include "base/system_calls.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>

#include "base/utf16_text.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

bool IsDiskFullError(int error) {
#ifdef EDQUOT
  if (error == EDQUOT) return true;
#endif
  return error == ENOSPC;
}

#ifdef _WIN32

// GetFileAttributes, unlike stat there, accepts a path that ends with a separator.
bool IsDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Symbolic links and junctions lead elsewhere; other reparse points (files of
// a cloud store, deduplicated files) are the files themselves.
bool IsLink(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  const std::wstring wide = WideFromUtf8(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(wide.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return true;  // a reparse point that cannot be told: refused
  FindClose(search);
  return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// Random names, as mkstemp makes them: _mktemp_s would hand out the first free
// name of a short fixed series, so a name given up a moment ago (a scratch
// file removed) would come back at once to the next caller. Tries names for
// pattern's trailing "XXXXXX" until `create` makes one (true), fails for
// another reason than an existing name (`exists` false), or 100 tries passed.
template <typename Create, typename Exists>
bool CreateUnique(std::string& pattern, Create create, Exists exists) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const size_t tail = pattern.size() >= 6 ? pattern.size() - 6 : std::string::npos;
  if (tail == std::string::npos || pattern.compare(tail, 6, "XXXXXX") != 0) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = tail; i < pattern.size(); ++i) {
      unsigned int random = 0;
      if (rand_s(&random) != 0) return false;
      pattern[i] = kLetters[random % (sizeof kLetters - 1)];
    }
    if (create()) return true;
    if (!exists()) return false;
  }
  return false;
}

std::FILE* CreateUniqueFile(std::string& pattern) {
  int descriptor = -1;
  const bool created = CreateUnique(
      pattern,
      [&] {
        return _wsopen_s(&descriptor, WideFromUtf8(pattern).c_str(),
                         _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYNO,
                         _S_IREAD | _S_IWRITE) == 0;
      },
      [] { return errno == EEXIST; });
  if (!created) return nullptr;
  std::FILE* file = _fdopen(descriptor, "wb");
  if (!file) {
    _close(descriptor);
    DeleteFileW(WideFromUtf8(pattern).c_str());
  }
  return file;
}

bool CreateUniqueDirectory(std::string& pattern) {
  return CreateUnique(
      pattern, [&] { return CreateDirectoryW(WideFromUtf8(pattern).c_str(), nullptr) != 0; },
      [] { return GetLastError() == ERROR_ALREADY_EXISTS; });
}

bool RemoveEmptyDirectory(const std::string& path) {
  return RemoveDirectoryW(WideFromUtf8(path).c_str()) != 0;
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

bool SeekTo(std::FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

int64_t OpenFileSize(std::FILE* file) { return _filelengthi64(_fileno(file)); }

bool ReplaceByRename(const std::string& from, const std::string& to) {
  return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool TakePermissionsOf(std::FILE*, const std::string&) { return true; }
bool MakeFilePrivate(std::FILE*) { return true; }

bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), 0) != 0) return true;
  if (GetLastError() == ERROR_ALREADY_EXISTS || GetLastError() == ERROR_FILE_EXISTS) errno = EEXIST;
  return false;
}
bool TakePermissionsOf(const std::string&, const std::string&) { return true; }

bool RemoveFile(const std::string& path) { return DeleteFileW(WideFromUtf8(path).c_str()) != 0; }

// MoveFileEx with MOVEFILE_REPLACE_EXISTING is journaled with the file; there
// is no directory handle to flush.
bool SyncDirectory(const std::string&) { return true; }

bool EnsureDirectory(const std::string& path) {
  CreateDirectoryW(WideFromUtf8(path).c_str(), nullptr);
  return IsDirectory(path);
}

void AllowWriting(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

void SetNormalAttributes(const std::string& path) {
  SetFileAttributesW(WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

bool IsOwnedByThisUser(const std::string&) { return true; }

bool IsSafeParentDirectory(const std::string&) { return true; }

bool IsFileInUse(const std::string& path) {
  // A library that a process has loaded, or a file opened without write
  // sharing, refuses to be opened for writing with a sharing violation.
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

#else

namespace {

// The process's umask from the "Umask:" line of /proc/self/status (Linux 4.7
// and later); -1 when there is no such line. Reading it there leaves the
// umask as it is for every thread.
int UmaskFromStatus(const std::string& statusFile) {
  std::FILE* status = std::fopen(statusFile.c_str(), "re");
  if (!status) return -1;
  int mask = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status)) {
    static const char kKey[] = "Umask:";
    if (std::strncmp(line, kKey, sizeof kKey - 1) != 0) continue;
    char* end = nullptr;
    const unsigned long value = std::strtoul(line + sizeof kKey - 1, &end, 8);
    if (end != line + sizeof kKey - 1 && (*end == '\n' || *end == '\0') && value <= 0777)
      mask = static_cast<int>(value);
    break;
  }
  std::fclose(status);
  return mask;
}

// The umask read where setting it cannot matter: in a child process, which
// inherits it, sets it to read it and reports it through a pipe. Setting it
// in this process would, for that moment, apply to every thread that makes a
// file. -1 when no child could be started.
int UmaskFromChild() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls in the child of a process with threads.
    const unsigned mask = static_cast<unsigned>(umask(0)) & 0777;
    const unsigned char bytes[2] = {static_cast<unsigned char>(mask >> 6),
                                    static_cast<unsigned char>(mask & 077)};
    const ssize_t written = write(ends[1], bytes, sizeof bytes);
    _exit(written == static_cast<ssize_t>(sizeof bytes) ? 0 : 1);
  }
  close(ends[1]);
  int mask = -1;
  if (child > 0) {
    unsigned char bytes[2];
    ssize_t got = 0;
    do {
      got = read(ends[0], bytes, sizeof bytes);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof bytes)) mask = (bytes[0] << 6) | bytes[1];
    int ignored = 0;
    while (waitpid(child, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  close(ends[0]);
  return mask;
}

}  // namespace

int ReadUmask(const std::string& statusFile) {
  const int mask = UmaskFromStatus(statusFile);
  return mask >= 0 ? mask : UmaskFromChild();
}

namespace {

// The mode a newly made file gets: 0666 less the process's umask. When the
// umask cannot be learnt the file stays private to its owner (0600), never
// wider than the umask would have made it.
mode_t NewFileMode() {
  const int mask = ReadUmask();
  return 0666 & ~static_cast<mode_t>(mask >= 0 ? mask : 077);
}
}  // namespace

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A trailing slash would make lstat look through a link to its target.
bool IsLink(const std::string& path) {
  std::string name = path;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat info {};
  return lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::FILE* CreateUniqueFile(std::string& pattern) {
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, "wb");
  if (!file) {
    close(descriptor);
    unlink(pattern.c_str());
  }
  return file;
}

bool CreateUniqueDirectory(std::string& pattern) { return mkdtemp(pattern.data()) != nullptr; }

bool RemoveEmptyDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool SeekTo(std::FILE* file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

int64_t OpenFileSize(std::FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0) return -1;
  return static_cast<int64_t>(info.st_size);
}

bool ReplaceByRename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

namespace {
bool TakePermissionsOf(int descriptor, const std::string& target) {
  struct stat existing {};
  const mode_t mode = lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                          ? (existing.st_mode & 0777)
                          : NewFileMode();
  return fchmod(descriptor, mode) == 0;
}
}  // namespace

bool MakeFilePrivate(std::FILE* file) { return fchmod(fileno(file), 0600) == 0; }

// A hard link is made only where the name is free, in one step; a file
// system without hard links gets a rename after a look.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());  // the file is in place either way
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat existing {};
  if (lstat(to.c_str(), &existing) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool TakePermissionsOf(std::FILE* file, const std::string& target) {
  return TakePermissionsOf(fileno(file), target);
}

bool TakePermissionsOf(const std::string& path, const std::string& target) {
  // Non-blocking: a FIFO swapped in must not wait for a writer.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat info {};
  const bool taken = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                     TakePermissionsOf(descriptor, target);
  close(descriptor);
  return taken;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool SyncDirectory(const std::string& directory) {
  const int descriptor =
      open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool synced = fsync(descriptor) == 0;
  close(descriptor);
  return synced;
}

bool EnsureDirectory(const std::string& path) {
  if (!IsDirectory(path)) mkdir(path.c_str(), 0777);
  return IsDirectory(path);
}

void AllowWriting(const std::string&) {}

void SetNormalAttributes(const std::string&) {}

bool IsFileInUse(const std::string&) { return false; }

bool IsOwnedByThisUser(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && info.st_uid == geteuid();
}

bool IsSafeParentDirectory(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if (info.st_uid != geteuid() && info.st_uid != 0) return false;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

#endif

#ifdef _WIN32

intptr_t OpenLockFile(const std::string& path) {
  // Handles are not inherited unless asked for.
  const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(file);
}

bool IsLockFileAt(intptr_t, const std::string&) { return true; }

bool IsLockFileOpenToOthers(intptr_t) { return false; }

bool TryLockFile(intptr_t handle) {
  OVERLAPPED start{};
  return LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                    1, 0, &start) != 0;
}

void CloseLockFile(intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

#else

intptr_t OpenLockFile(const std::string& path) {
  // Close-on-exec: a self-update replaces this process with the new build,
  // which must not find the lock still held by itself. Non-blocking: a FIFO
  // put there must not wait for a writer.
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (descriptor < 0) {
    // Not opened: refused when something other than a file of this user's is
    // there (a link, a directory, ...), else a plain failure.
    struct stat there {};
    const bool refused = errno == ELOOP || (lstat(path.c_str(), &there) == 0 &&
                                            (!S_ISREG(there.st_mode) || there.st_uid != geteuid()));
    return refused ? kLockFileRefused : -1;
  }
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(descriptor);
    return kLockFileRefused;
  }
  return descriptor;
}

bool IsLockFileAt(intptr_t handle, const std::string& path) {
  struct stat open {
  }, named{};
  return fstat(static_cast<int>(handle), &open) == 0 && lstat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool IsLockFileOpenToOthers(intptr_t handle) {
  struct stat info {};
  return fstat(static_cast<int>(handle), &info) != 0 || (info.st_mode & 077) != 0;
}

bool TryLockFile(intptr_t handle) {
  int result;
  do {
    result = flock(static_cast<int>(handle), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void CloseLockFile(intptr_t handle) { close(static_cast<int>(handle)); }

#endif

#ifdef _WIN32
std::string MachineIdentity() {
  wchar_t value[128] = {};
  DWORD size = sizeof(value);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size) != ERROR_SUCCESS)
    return std::string();
  return Utf8FromWide(value);
}
#else
std::string MachineIdentity() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) continue;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof(line), file) != nullptr;
    std::fclose(file);
    std::string value = read ? line : "";
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
      value.pop_back();
    if (!value.empty()) return value;
  }
  return std::string();
}
#endif
