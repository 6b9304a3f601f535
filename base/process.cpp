#include "base/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/utils.h>
#endif

#include "base/digest.h"
#include "base/utf16_text.h"

namespace {

ProcessEnder& Ender() {
  static ProcessEnder ender;
  return ender;
}

}  // namespace

std::string OwnExecutablePath() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length >= buffer.size()) return std::string();
  buffer.resize(length);
  return wxString(buffer.c_str()).utf8_string();
#else
  std::string buffer(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return std::string();
  buffer.resize(static_cast<size_t>(length));
  return buffer;
#endif
}

std::string QuoteWindowsArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  // Backslashes are literal unless they precede a double quote: before a quote
  // (or the closing quote) each one must be doubled.
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string BuildWindowsCommandLine(const std::string& path, const std::vector<std::string>& arguments) {
  std::string line = "\"" + path + "\"";
  for (size_t i = 1; i < arguments.size(); ++i) line += " " + QuoteWindowsArgument(arguments[i]);
  return line;
}

namespace {

#ifndef _WIN32
// path followed by every argument after the first; a fixed cap would
// silently drop some.
std::vector<char*> NewArgumentVector(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
  argv.push_back(nullptr);
  return argv;
}
#endif

}  // namespace

bool RestartProgram(const std::string& path, const std::vector<std::string>& arguments) {
#ifdef _WIN32
  // The caller reports a failed start in its own words; with the window
  // library, wx would also open an error window of its own and wait on it.
  wxLogNull quiet;
  return wxExecute(wxString::FromUTF8(BuildWindowsCommandLine(path, arguments)), wxEXEC_ASYNC) != 0;
#else
  chmod(path.c_str(), 0755);
  std::vector<char*> argv = NewArgumentVector(path, arguments);
  std::fflush(nullptr);
  execv(path.c_str(), argv.data());
  return false;
#endif
}

ProgramFile::ProgramFile(const std::string& path) : path_(path) {
#ifdef _WIN32
  // Binary: the digest must see the bytes as they are. Never inherited: a
  // started copy must not hold it. Shared for reading only (no delete
  // sharing either): no one may write, rename or delete it while it is held,
  // from the digest to the start.
  if (_wsopen_s(&descriptor_, WideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT, _SH_DENYWR,
                0) != 0)
    descriptor_ = -1;
#elif defined(O_CLOEXEC)
  // Close-on-exec: a started copy must not inherit it.
  descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#else
  descriptor_ = open(path.c_str(), O_RDONLY);
#endif
}

ProgramFile::~ProgramFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::string ProgramFile::Digest() const {
  return descriptor_ >= 0 ? DescriptorDigest(descriptor_) : std::string();
}

bool ProgramFile::Start(const std::vector<std::string>& arguments, std::string& reason) const {
  if (descriptor_ < 0) {
    reason = std::strerror(ENOENT);
    return false;
  }
#ifdef _WIN32
  // Windows keeps an open file from being replaced: starting it by name
  // while it is held open starts the checked file.
  if (RestartProgram(path_, arguments)) return true;
  reason = "the program could not be started";
  return false;
#else
  // A zip entry carries no mode: the file must be made executable, or the
  // start fails. The change goes to the open file itself, not to the name.
  if (fchmod(descriptor_, 0755) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Started by its name, not through the open file: a script's interpreter
  // opens the name it is given (the open file is close-on-exec), and every
  // build sees that name as its first argument. The name lies in the
  // program's own directory and this run made the file, so it may be trusted
  // once it still names the file that was checked.
  struct stat held {
  }, named{};
  if (fstat(descriptor_, &held) != 0 || stat(path_.c_str(), &named) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    reason = "the file was replaced after it was checked";
    return false;
  }
  std::vector<char*> argv = NewArgumentVector(path_, arguments);
  std::fflush(nullptr);
  execv(path_.c_str(), argv.data());
  reason = std::strerror(errno);
  return false;
#endif
}

void SetEnvironmentValue(const std::string& name, const std::string& value) {
#ifdef _WIN32
  // Both the C library's copy (getenv) and the system's (what a started
  // process inherits).
  wxSetEnv(wxString::FromUTF8(name), wxString::FromUTF8(value));
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

void RemoveEnvironmentValue(const std::string& name) {
#ifdef _WIN32
  wxUnsetEnv(wxString::FromUTF8(name));
#else
  unsetenv(name.c_str());
#endif
}

bool ReadEnvironmentValue(const std::string& name, std::string& value) {
#ifdef _WIN32
  // The process's own block, which SetEnvironmentValue changes too.
  const std::wstring wideName = WideFromUtf8(name);
  std::wstring text(256, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length =
        GetEnvironmentVariableW(wideName.c_str(), text.data(), static_cast<DWORD>(text.size()));
    if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    if (length < text.size()) {
      text.resize(length);
      break;
    }
    text.resize(length);  // the size it needs, its end included
  }
  value = Utf8FromWide(text);
#else
  const char* text = std::getenv(name.c_str());
  if (!text) return false;
  value = text;
#endif
  return true;
}

void EndProcess(int status) {
  if (Ender()) {
    Ender()(status);
    return;
  }
  std::fflush(nullptr);
  std::exit(status);
}

ProcessEnder SetProcessEnder(ProcessEnder ender) {
  ProcessEnder previous = std::move(Ender());
  Ender() = std::move(ender);
  return previous;
}
