/*
 * Starts this program's executable again with its output on a pipe, and collects a bounded answer
 * within a time limit. The Windows variant waits for the copy to end and then empties the pipe;
 * the POSIX one reads while the copy runs and then waits for its exit. A copy that overruns is
 * killed and waited for before the function returns. Success depends on the exit status alone, so
 * the caller has to judge the output itself.
 */
#include "base/helper_process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#include <wx/string.h>

#include "base/process.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32

std::string OwnExecutableForHelper() { return OwnExecutablePath(); }

namespace {

// Closes a handle when it goes.
struct HandleOwner {
  // Null and INVALID_HANDLE_VALUE both mean nothing to close: a handle not yet set is null, while
  // a failed CreateFileW returns the other.
  HANDLE handle = nullptr;
  ~HandleOwner() {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

}  // namespace

bool RunHelperProcess(const std::vector<std::string>& arguments, size_t maxOutput,
                      std::chrono::milliseconds limit, std::string& output) {
  output.clear();
  const std::string program = OwnExecutableForHelper();
  if (program.empty()) return false;
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // Not const, because CreateProcessW may write into the command line buffer it is given.
  std::wstring line = wxString::FromUTF8(BuildWindowsCommandLine(program, all)).ToStdWstring();
  const std::wstring file = wxString::FromUTF8(program).ToStdWstring();

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HandleOwner readEnd, writeEnd, nothing;
  if (!CreatePipe(&readEnd.handle, &writeEnd.handle, &inherit, 1 << 16)) return false;
  // The pipe was made with both ends inheritable. The read end belongs to this process alone, so
  // it is withdrawn before the copy starts.
  SetHandleInformation(readEnd.handle, HANDLE_FLAG_INHERIT, 0);
  nothing.handle = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing.handle;
  startup.hStdOutput = writeEnd.handle;
  startup.hStdError = nothing.handle;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(file.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &started))
    return false;
  HandleOwner process, thread;
  process.handle = started.hProcess;
  thread.handle = started.hThread;
  CloseHandle(writeEnd.handle);
  // Set to null so that the owner does not close the same handle a second time.
  writeEnd.handle = nullptr;

  // The answer is small: it waits in the pipe until the copy has ended.
  const DWORD waited = WaitForSingleObject(process.handle, static_cast<DWORD>(limit.count()));
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.handle, 1);
    // TerminateProcess only asks for the end; this waits until the process is really gone.
    WaitForSingleObject(process.handle, INFINITE);
    return false;
  }
  DWORD status = 1;
  GetExitCodeProcess(process.handle, &status);
  char block[512];
  DWORD available = 0;
  // Peeking first keeps ReadFile from blocking on an empty pipe. Whole blocks are appended, so the
  // size can pass the bound: with maxOutput 600, two full blocks make 1024 bytes, which are cut to
  // 600 below.
  while (output.size() < maxOutput &&
         PeekNamedPipe(readEnd.handle, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    DWORD got = 0;
    if (!ReadFile(readEnd.handle, block, sizeof block, &got, nullptr) || got == 0) break;
    output.append(block, got);
  }
  if (output.size() > maxOutput) output.resize(maxOutput);
  return status == 0;
}

void PrepareHelperProcess() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

std::vector<std::string> OwnCommandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!list) return arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(wxString(list[i]).utf8_string());
  // The list and its strings are one allocation, released by this single call.
  LocalFree(list);
  return arguments;
}

#else

std::string OwnExecutableForHelper() {
  // The link names the file this process was started from, even when its
  // name has since been replaced; starting through it starts that file.
  return "/proc/self/exe";
}

namespace {

// Closes a descriptor when it goes.
struct DescriptorOwner {
  int fd = -1;
  ~DescriptorOwner() {
    if (fd >= 0) close(fd);
  }
};

// Ends the copy (when it still runs) and collects it.
void EndAndCollect(pid_t child) {
  // The child has not been collected yet, so its pid cannot have passed to another process, and
  // killing one that has already ended does nothing.
  kill(child, SIGKILL);
  // A signal may interrupt the wait; giving up then would leave a zombie behind.
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool RunHelperProcess(const std::vector<std::string>& arguments, size_t maxOutput,
                      std::chrono::milliseconds limit, std::string& output) {
  output.clear();
  const std::string program = OwnExecutableForHelper();
  int ends[2];
  // Close-on-exec keeps both original descriptors out of the copy, and out of programs that other
  // threads start meanwhile.
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  DescriptorOwner readEnd{ends[0]}, writeEnd{ends[1]};

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // The actions run in the child in the order they are added. The pipe must be duplicated to
  // descriptor 1 before descriptors from 3 up are closed, or the write end would already be gone.
  // The duplicate does not carry the close-on-exec flag, so it survives the exec.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing else this process holds open (the run lock, the log) reaches
  // the code the copy runs.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `all`, which must stay unchanged until the spawn is
  // done.
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  extern char** environ;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  // The read below reports the end only when no write end is open any more. Kept open here, ours
  // would hold the loop until the limit.
  close(writeEnd.fd);
  writeEnd.fd = -1;

  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool ended = false;  // the output reached its end
  char block[512];
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wanted{readEnd.fd, POLLIN, 0};
    // poll takes an int, so long waits are split: a limit of 150000 ms is waited out as about
    // 60000, 60000 and 30000. A wait without data returns to the deadline check above.
    const int ready = poll(&wanted, 1, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) continue;
    const ssize_t got = read(readEnd.fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended = true;
    } else if (output.size() < maxOutput) {
      // Output past the bound is still read but dropped, so that the copy does not block on a full
      // pipe. With maxOutput 600, a block of 512 is followed by at most 88 bytes more.
      output.append(block, std::min(static_cast<size_t>(got), maxOutput - output.size()));
    }
  }
  // A copy whose output ended may still be on its way out: give it until the
  // limit to finish, then end it.
  int status = 0;
  // Set only once waitpid has collected the child. From then on its pid may be reused, so it must
  // not be killed.
  bool exited = false;
  if (ended) {
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) {
        exited = true;
        break;
      }
      if (done < 0 && errno != EINTR) break;
      usleep(1000);
    }
  }
  // Reached with the copy uncollected: it overran the limit, or reading or waiting failed.
  // `output` keeps what had arrived.
  if (!exited) {
    EndAndCollect(child);
    return false;
  }
  // A copy ended by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PrepareHelperProcess() {
  // Sets the soft and the hard limit, so an unprivileged copy cannot raise it again.
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

std::vector<std::string> OwnCommandLineArguments() { return {}; }

#endif
