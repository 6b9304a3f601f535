// A loopback update server for tests: a real HTTP server process
// (tests/server/update_server.py) on 127.0.0.1 at a free port, serving its
// own temporary directory tree, with per-path scripted behaviour and a log of
// every request it received.
//
//   UpdateServer server;                        // starts; stops when destroyed
//   server.AddFile("downloads/rvgame.htm", text);
//   server.Script("downloads/rvgame.htm.zip", "status=404");
//   EnvOverride servers("RVSETUP_SECURITY_SERVERS", server.BaseUrl());
//   ... run the code under test ...
//   EXPECT_EQ(server.Requests().back().Header("User-Agent"), tag);
//
// Behaviours (space-separated tokens, see the script's own description):
//   "status=N" (any status; 301/302 carry "location=URL" or "/"),
//   "nostatus" (body without status line), "barelf" (bare line feeds),
//   "silent" (never answers), "hangup" (closes at once), "delay=MS",
//   "chunk=N slow=MS" (slow body), "stall=N" (N body bytes, then silence),
//   "cut=N" (N body bytes of the announced length, then close),
//   "nolength" (no Content-Length), "length=N" (a Content-Length of N whatever
//   the body), "endless" (the body over and over), "code=TEXT" (TEXT in place
//   of the status number), "garbage" (binary bytes, no status line),
//   "file=PATH" (serve that file of the tree), "cut=half" (half the body),
//   "retry-after=V" (a Retry-After header), "etag=TEXT" (that ETag, "none":
//   none; default: a digest of the file), "norange" (Range ignored),
//   "ignoreifrange" (Range honoured whatever If-Range says),
//   "then" (between successive answers: "file=a then status=404" answers the
//   first request with a and every later one with 404; each Script call
//   starts the sequence anew).
// Without a rule: files answer 200, directories 200, anything else 404.
// Files carry ETag and Last-Modified, and "Range: bytes=N-" gets a 206 of the
// rest unless If-Range names another version.
//
// Proxy mode (UpdateServer(UpdateServer::Mode::Proxy)) answers only requests in
// the proxy form (absolute URL in the request line) and serves them from its
// tree by the URL's path, so a test can use URLs with any host name: nothing
// but this server on 127.0.0.1 is ever contacted. Point the program's proxy
// setting at HostPort().
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

struct LoggedRequest {
  std::string requestLine;                                   // "GET /downloads/rvgame.htm HTTP/1.0"
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order

  // The request target: the second word of the request line.
  std::string Target() const;
  // The value of a header (name compared without regard to case); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

class UpdateServer {
 public:
  enum class Mode { Origin, Proxy };

  // Starts the server and waits until it listens; throws when it cannot start.
  explicit UpdateServer(Mode mode = Mode::Origin);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int port() const { return port_; }
  // "127.0.0.1:<port>", the form of the program's proxy setting.
  std::string HostPort() const;
  // "http://127.0.0.1:<port>/"
  std::string BaseUrl() const;
  // BaseUrl() + path (path without a leading "/").
  std::string Url(const std::string& path) const;
  // The directory tree served; path "a/b" is served at "/a/b".
  std::string root() const;

  // Writes a file into the served tree, making directories as needed.
  void AddFile(const std::string& path, const std::string& content) const;
  // Sets the behaviour of a path ("downloads/x" or "/downloads/x"); the
  // server reads the rules for every request.
  void Script(const std::string& path, const std::string& behaviour);
  void Unscript(const std::string& path);
  void ClearScripts();

  // Every request received so far, oldest first.
  std::vector<LoggedRequest> Requests() const;
  // Just the request targets, oldest first.
  std::vector<std::string> Targets() const;
  void ClearLog() const;
  // Body bytes sent in answers to a request path ("/downloads/x"), in all.
  uint64_t BytesServed(const std::string& path) const;

 private:
  void WriteScript() const;

  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::map<std::string, std::string> rules_;
  int scripted_ = 0;
};

// A port on 127.0.0.1 where nothing listens: connections are refused.
int UnusedLoopbackPort();

// Sets (or, with no value, removes) an environment variable for the life of
// the object, then restores the old state.
class EnvOverride {
 public:
  EnvOverride(std::string name, const std::string& value);
  explicit EnvOverride(std::string name);
  ~EnvOverride();
  EnvOverride(const EnvOverride&) = delete;
  EnvOverride& operator=(const EnvOverride&) = delete;

 private:
  std::string name_;
  bool hadValue_ = false;
  std::string oldValue_;
};
