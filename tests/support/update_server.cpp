/*
 * Runs a Python HTTP server as a separate process and exchanges data with it through files in one
 * temporary directory. The constructor prepares the served tree and the rules file, starts the
 * process and polls for the port file, whose number goes into the URLs given to tests. Changes to
 * the scripted rules are kept in memory and rewrite the whole rules file, while the request
 * queries read the server's logs anew on each call. The destructor stops the server, by signal on
 * Linux and by removing a watch file on Windows.
 */
#include "support/update_server.h"
#include "support/test_dirs.h"

#ifdef _WIN32
// winsock2.h must come before windows.h, which would pull in the old winsock.h.
#include <winsock2.h>

#include <windows.h>

#include "base/process.h"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <strings.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/process.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// The Windows tests run under Wine, which starts Linux programs too: the
// server is the Linux python3 with the Linux paths of its files. Wine starts
// it detached, so it ends by itself once its watch file is gone.
std::string PythonInterpreter() { return "/usr/bin/python3"; }

std::string ServerPath(const std::string& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  // Wine's kernel32 exports this function and Windows' own does not, so a null pointer tells the
  // two apart.
  static const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) throw std::runtime_error("the loopback server runs only under Wine");
  char* unixPath = toUnix(fs::absolute(path).wstring().c_str());
  if (!unixPath) throw std::runtime_error("no Linux path for " + path);
  std::string result(unixPath);
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

bool StartServer(const std::vector<std::string>& args) {
  std::string line = QuoteWindowsArgument(args[0]);
  for (size_t i = 1; i < args.size(); ++i) line += " " + QuoteWindowsArgument(args[i]);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  // Closing the handles does not end the process; the watch file does that later.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}
#else
// The system's interpreter starts far faster than wrappers found on PATH
// (version managers); -I -S keeps user site packages and hooks out.
std::string PythonInterpreter() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string ServerPath(const std::string& path) { return path; }
#endif

// Gives rules one form of key: "a/b" and "/a/b" both become "/a/b", and an empty path becomes "/".
std::string WithSlash(const std::string& path) { return path.empty() || path[0] != '/' ? "/" + path : path; }

}  // namespace

std::string LoggedRequest::Target() const {
  std::istringstream words(requestLine);
  std::string method, target;
  words >> method >> target;
  return target;
}

// Scans in the order sent, so the first of several equal names wins. An empty result can also mean
// a header sent without a value; HasHeader tells the two apart.
std::string LoggedRequest::Header(const std::string& name) const {
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return header.second;
  }
  return std::string();
}

bool LoggedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (strcasecmp(header.first.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

UpdateServer::UpdateServer(Mode mode) {
  fs::create_directories(root());
  WriteScript();
  const std::string script = rvtest::SourceDir() + "/tests/server/update_server.py";
  const std::string portFile = dir_.file("port");
  std::vector<std::string> args = {PythonInterpreter(),
                                   "-I",
                                   "-S",
                                   ServerPath(script),
                                   "--root",
                                   ServerPath(root()),
                                   "--log",
                                   ServerPath(dir_.file("requests.log")),
                                   "--script",
                                   ServerPath(dir_.file("rules.txt")),
                                   "--port-file",
                                   ServerPath(portFile)};
  if (mode == Mode::Proxy) args.push_back("--proxy");

#ifdef _WIN32
  // Created before the start, because the server takes the file's absence as its sign to end.
  WriteFile(dir_.file("running"), "");
  args.push_back("--watch");
  args.push_back(ServerPath(dir_.file("running")));
  if (!StartServer(args)) throw std::runtime_error("the update server could not be started");
#else
  // These pointers refer into args, which must not change from here on, so every option has to be
  // added earlier. execvp needs the closing null.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, which exit would run and flush a second time.
    _exit(127);
  }
#endif

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!FileExists(portFile)) {
#ifndef _WIN32
    int status = 0;
    // WNOHANG makes this return 0 while the child runs. A child that has ended, such as one
    // leaving with 127 above, is noticed at the next 10 ms poll instead of after the full 20
    // seconds.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the update server ended at start");
    }
#endif
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the update server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  port_ = std::stoi(ReadFile(portFile));
}

UpdateServer::~UpdateServer() {
#ifdef _WIN32
  // The server sees its watch file gone and ends.
  std::error_code ignored;
  fs::remove(dir_.file("running"), ignored);
#else
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child and makes sure it is gone before dir_ is destroyed, which happens after this
    // body.
    waitpid(pid_, &status, 0);
  }
#endif
}

std::string UpdateServer::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
std::string UpdateServer::BaseUrl() const { return "http://" + HostPort() + "/"; }
std::string UpdateServer::Url(const std::string& path) const { return BaseUrl() + path; }
std::string UpdateServer::root() const { return dir_.file("root"); }

void UpdateServer::AddFile(const std::string& path, const std::string& content) const {
  // The path must be relative: operator/ drops the root when its right side is absolute, so unlike
  // Script this takes no leading slash.
  const fs::path file = fs::path(root()) / path;
  fs::create_directories(file.parent_path());
  WriteFile(file.string(), content);
}

// A first call with "downloads/x" and "status=404" stores "rule=1 status=404" under
// "/downloads/x"; the same call again stores "rule=2 status=404". A path has one rule, so the new
// one replaces the old.
void UpdateServer::Script(const std::string& path, const std::string& behaviour) {
  // A serial of its own makes every scripting a new rule for the server, so
  // that a sequence of answers starts anew even with the same behaviour.
  rules_[WithSlash(path)] = "rule=" + std::to_string(++scripted_) + " " + behaviour;
  WriteScript();
}

void UpdateServer::Unscript(const std::string& path) {
  rules_.erase(WithSlash(path));
  WriteScript();
}

void UpdateServer::ClearScripts() {
  rules_.clear();
  WriteScript();
}

void UpdateServer::WriteScript() const {
  // Written beside and renamed, so the server never reads half a file.
  const std::string partial = dir_.file("rules.part");
  std::string text;
  // One line per rule, as in "/downloads/x rule=1 status=404", so neither part may contain a line
  // feed.
  for (const auto& rule : rules_) text += rule.first + " " + rule.second + "\n";
  WriteFile(partial, text);
  fs::rename(partial, dir_.file("rules.txt"));
}

// Each request in the log is a request line, its header lines and an empty line. A request is
// added only at that empty line, so one without it yet is left out.
std::vector<LoggedRequest> UpdateServer::Requests() const {
  std::vector<LoggedRequest> requests;
  std::istringstream log(ReadFile(dir_.file("requests.log")));
  std::string line;
  LoggedRequest current;
  while (std::getline(log, line)) {
    if (line.empty()) {
      if (!current.requestLine.empty()) requests.push_back(current);
      current = LoggedRequest();
    } else if (current.requestLine.empty()) {
      current.requestLine = line;
    } else {
      const size_t colon = line.find(':');
      // A line without a colon becomes a name with an empty value. For "Host: a" the erase turns "
      // a" into "a"; a value of spaces only is erased whole, since npos then serves as the count.
      std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      current.headers.emplace_back(line.substr(0, colon), value);
    }
  }
  return requests;
}

std::vector<std::string> UpdateServer::Targets() const {
  std::vector<std::string> targets;
  for (const LoggedRequest& request : Requests()) targets.push_back(request.Target());
  return targets;
}

// Both logs are emptied together, so that Requests and BytesServed count from the same point.
void UpdateServer::ClearLog() const {
  WriteFile(dir_.file("requests.log"), "");
  WriteFile(dir_.file("requests.log.served"), "");
}

uint64_t UpdateServer::BytesServed(const std::string& path) const {
  std::istringstream log(FileExists(dir_.file("requests.log.served"))
                             ? ReadFile(dir_.file("requests.log.served"))
                             : std::string());
  uint64_t total = 0;
  std::string served;
  uint64_t bytes = 0;
  // Reads pairs of path and byte count up to the first incomplete one. Answers for the same path
  // add up: 100 and 50 give 150.
  while (log >> served >> bytes)
    if (served == path) total += bytes;
  return total;
}

#ifdef _WIN32
namespace {
struct WinsockUser {
  WinsockUser() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  }
  ~WinsockUser() { WSACleanup(); }
};
}  // namespace

int UnusedLoopbackPort() {
  // Declared before the socket so that WSACleanup runs last, also when an exception leaves the
  // function.
  WinsockUser winsock;
  const SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd == INVALID_SOCKET) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(fd);
    throw std::runtime_error("bind failed");
  }
  closesocket(fd);  // bound but never listening, and now released
  return ntohs(address.sin_port);
}

#else
int UnusedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then writes the choice into address in
  // network byte order, hence the ntohs at the end.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  close(fd);  // bound but never listening, and now released
  return ntohs(address.sin_port);
}

#endif

// Through the program's own calls: on Windows they set and read the wide
// environment, so that values in any script reach a started program intact.
EnvOverride::EnvOverride(std::string name, const std::string& value) : EnvOverride(std::move(name)) {
  // The delegated constructor has saved the old value, and from its end the object counts as
  // constructed, so the destructor restores the variable even if this call throws.
  SetEnvironmentValue(name_, value);
}

EnvOverride::EnvOverride(std::string name) : name_(std::move(name)) {
  hadValue_ = ReadEnvironmentValue(name_, oldValue_);
  RemoveEnvironmentValue(name_);
}

// Overrides of one variable must end in the reverse order of their making, as nested scopes do;
// otherwise the last to end puts back a value that another override had set.
EnvOverride::~EnvOverride() {
  if (hadValue_) {
    SetEnvironmentValue(name_, oldValue_);
  } else {
    RemoveEnvironmentValue(name_);
  }
}
