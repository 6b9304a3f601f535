// One HTTP/1.0 GET, driven step by step on the calling thread.
//
// libcurl does the exchange; this class adds what the download client needs on
// top of it: waits bounded by our own clock (silence is measured from the
// moment we start waiting, not by libcurl's approximate low-speed rule), a
// pull-style body read in blocks (the transfer is paused while a block waits
// to be taken, so a slow reader holds the sender back instead of buffering the
// whole body), and event-loop yields while it waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/timing.h"

class HttpTransfer {
 public:
  struct Request {
    std::string url;        // "http://" or "https://" URL
    std::string userAgent;  // empty: no User-Agent header
    std::string proxy;      // "host:port", or empty for a direct connection
    // Further request headers ("Name: value"), such as a Range.
    std::vector<std::string> headers;
  };

  enum class Setup {
    Ok,
    NoHandle,  // the client objects could not be made
    BadUrl,    // not an http or https URL with a host
  };

  enum class Answer {
    Unresolved,    // the host name (or the proxy's) did not resolve
    NoConnection,  // refused, unreachable or a failed secure handshake
    Silent,        // still connected (or connecting) but nothing arrived in time
    Received,      // an answer arrived, or the server closed the connection
    NotHttp,       // the server answered at once with something that is not HTTP
  };

  // Prepares and starts the request; nothing is sent before the first wait.
  explicit HttpTransfer(const Request& request);
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  Setup setup() const { return setup_; }

  // Waits up to `bound` for the response head (or the first bytes of a
  // response without a status line) or for the connection to close.
  Answer WaitForAnswer(Timing::ms bound);
  // Waits up to `bound` for any byte of a response, or for a close.
  Answer WaitForFirstByte(Timing::ms bound);

  // The status code of the response; 0 when there was no status line.
  long Status() const;
  // The length the response head announced; -1 when it announced none.
  int64_t ContentLength() const;
  // A field of the response head that the download client looks at
  // (ETag, Last-Modified, Content-Range, Retry-After), by its name in lower
  // case; empty when the head has none. Blanks around the value are dropped.
  std::string Field(const std::string& lowerCaseName) const;
  // The pause in seconds a Retry-After field asks for (a number of seconds,
  // or a date, counted from `unixNow`); -1 when there is none or it cannot be
  // read.
  int64_t RetryAfterSeconds(int64_t unixNow) const;
  // True once any byte of a response has arrived.
  bool ReceivedAnything() const { return receivedAnything_; }

  // Takes up to `size` bytes of the body that have arrived; never waits.
  size_t Read(char* buffer, size_t size);
  // Waits up to `bound` until more body data can be read or the transfer has
  // ended; false when the connection stayed silent.
  bool WaitForData(Timing::ms bound);
  // The whole body has been read and the transfer has ended.
  bool AtEnd() const { return done_ && pending_.empty(); }
  // The transfer ended with a transport error (a body cut short, a reset).
  bool Failed() const { return done_ && result_ != 0; }

 private:
  struct Handles;

  template <typename Ready>
  bool Drive(Timing::ms bound, Ready ready);
  void Perform();
  Answer Classify(bool ready) const;
  void KeepField(const std::string& line);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);

  std::unique_ptr<Handles> handles_;
  Setup setup_ = Setup::NoHandle;
  // The fields of the response head kept for Field(); an interim (1xx)
  // head's are dropped when the next head begins.
  std::vector<std::pair<std::string, std::string>> fields_;
  std::string pending_;  // at most one delivery of the body, not yet read
  size_t pendingOffset_ = 0;
  bool paused_ = false;
  bool headComplete_ = false;
  bool bodyStarted_ = false;
  bool receivedAnything_ = false;
  bool done_ = false;
  int result_ = 0;  // CURLcode of the ended transfer
};

// The proxy to use for a setting of the form host ":" port; the empty text
// (a direct connection) when the setting is empty or has no ":".
std::string ProxyFromSetting(const std::string& setting);
