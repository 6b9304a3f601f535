// File and compiler facilities that differ between systems, so that callers
// need not branch on the system for them. Code whose behaviour itself differs
// (processes, the run lock, platform identity, per-user copies, the message
// window) still keeps its own small system branch.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// printf-style argument checking where the compiler offers it.
#if defined(__GNUC__) || defined(__clang__)
#define RV_PRINTF_FORMAT(formatIndex, firstArgument) \
  __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define RV_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// The cdecl calling convention of plain exported functions; only 32-bit x86
// has others.
#if defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#define RV_CDECL __cdecl
#else
#define RV_CDECL __attribute__((cdecl))
#endif
#else
#define RV_CDECL
#endif

// Creates a new, empty file from `pattern`, whose last six characters are
// "XXXXXX" and are replaced to make the name unique; the file is open for
// binary writing. Null (and nothing created) when that fails.
std::FILE* CreateUniqueFile(std::string& pattern);
// Creates a new directory from `pattern` (last six characters "XXXXXX",
// replaced to make the name unique) that only this user can enter (mode 0700
// on Linux; on Windows the user's temporary directory is private already).
// False (and nothing created) when that fails.
bool CreateUniqueDirectory(std::string& pattern);
// Removes an empty directory; false when it could not be removed.
bool RemoveEmptyDirectory(const std::string& path);
// Writes the stream's buffers and asks the system to put them on disk.
bool FlushToDisk(std::FILE* file);
// Positions the stream at a byte offset (files may exceed 2 GiB).
bool SeekTo(std::FILE* file, uint64_t offset);
// The size of the open file in bytes; -1 when it cannot be told.
int64_t OpenFileSize(std::FILE* file);
// Renames `from` onto `to`, replacing an existing `to` in one step.
bool ReplaceByRename(const std::string& from, const std::string& to);
// Gives the open new `file`, about to replace `target`, the permission bits
// of an existing regular file `target` (without set-id and sticky bits, which
// belonged to that file's owner), or those a newly made file gets (a link at
// `target` is replaced, not followed). The change goes to the open file, never
// to a name that could be swapped meanwhile. Windows: nothing.
bool TakePermissionsOf(std::FILE* file, const std::string& target);
// The same for a closed file of this user's, opened again without following a
// link at `path`.
bool TakePermissionsOf(const std::string& path, const std::string& target);
// Renames `from` to `to` only when nothing is at `to`: false (errno EEXIST)
// when something is, and then nothing changed.
bool RenameWithoutReplacing(const std::string& from, const std::string& to);
// Makes the open file readable and writable by its owner alone (0600); false
// when that mode cannot be set. Windows: nothing (a new file has the ACL of
// the user's directory).
bool MakeFilePrivate(std::FILE* file);
#ifndef _WIN32
// The process's umask, read without setting it (setting it would apply to
// every thread for that moment): from the "Umask:" line of `statusFile`, else,
// where the system has no such line, in a child process. -1 when neither
// tells it.
int ReadUmask(const std::string& statusFile = "/proc/self/status");
#endif
// Asks the system to put the directory's entries on disk, so that a name
// just renamed into it survives a power loss. False when that failed or the
// file system cannot do it; on Windows nothing is needed.
bool SyncDirectory(const std::string& directory);
// Removes a file; false when it did not exist or could not be removed.
bool RemoveFile(const std::string& path);
// Whether a failed write's error number (errno) means that the disk or the
// user's quota is full.
bool IsDiskFullError(int error);

bool IsDirectory(const std::string& path);
// Whether `path` (trailing separators aside) is itself a symbolic link (on
// Windows also a junction) rather than what it leads to.
bool IsLink(const std::string& path);
// Whether the file belongs to the user the program runs as (on Windows:
// always, the temporary directory being the user's own).
bool IsOwnedByThisUser(const std::string& path);
// Whether a directory is safe to make a private directory in: owned by this
// user or by the administrator, and either writable by its owner alone or
// sticky, so that no other user can rename or remove what this user made
// there and put something of their own in its place (Windows: always, the
// temporary directory being the user's own).
bool IsSafeParentDirectory(const std::string& path);
// Creates a directory (mode 0777 less the umask) where missing; true when it
// exists afterwards.
bool EnsureDirectory(const std::string& path);
// Lets a file be replaced: on Windows clears the read-only attribute, which
// would refuse the rename. Elsewhere nothing: a rename needs no permission on
// the file itself, and its mode is left as its owner set it. Failures,
// missing files included, are ignored.
void AllowWriting(const std::string& path);
// Windows: sets the file's attributes to normal. Elsewhere nothing.
void SetNormalAttributes(const std::string& path);
// Windows: whether another process holds the file so that it cannot be
// replaced (a library a running game has loaded, a file opened without write
// sharing). Linux replaces such files by rename: always false there.
bool IsFileInUse(const std::string& path);

// A lock file for RunLock: opened for reading and writing (created when
// missing, private to this user: mode 0600), without following a link, so
// that a started program does not inherit it; -1 when it cannot be opened,
// kLockFileRefused when what is there is a link or no regular file of this
// user's (its lock would be anybody's to hold). The exclusive lock taken on it
// is dropped by the system when the handle is closed or the process ends:
// flock on Linux, LockFileEx on Windows.
constexpr intptr_t kLockFileRefused = -2;
intptr_t OpenLockFile(const std::string& path);
// Whether the open lock file is still the file at `path`: a holder may have
// replaced it before letting go (Windows: always).
bool IsLockFileAt(intptr_t handle, const std::string& path);
// Whether users other than its owner may open the lock file (any group or
// other permission bit; Windows: never). Any user who can open a file can
// lock it, and so hold off every run.
bool IsLockFileOpenToOthers(intptr_t handle);
// Takes the exclusive lock without waiting; false when another holds it.
bool TryLockFile(intptr_t handle);
// Closes the file, which lets go of its lock.
void CloseLockFile(intptr_t handle);

// A value that stays the same on every run of this system and differs
// between systems: the machine id on Linux (/etc/machine-id, else
// /var/lib/dbus/machine-id), the MachineGuid of the system's registry on
// Windows; empty when there is none.
std::string MachineIdentity();
