// Inflating zlib (RFC 1950) or gzip (RFC 1952) data; the format is recognised
// from the first bytes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Streaming inflater: compressed data is fed in chunks of any size and the
// output goes to the sink block by block, so memory stays constant however
// large the data.
class Inflater {
 public:
  // Receives the next block of output; returning false stops the inflater
  // (for example when the block could not be written).
  using Sink = std::function<bool(const unsigned char* data, size_t size)>;

  enum class State {
    kRunning,     // more input expected
    kComplete,    // the whole stream has been inflated; further input is ignored
    kDamaged,     // the data is not a valid zlib or gzip stream
    kSinkFailed,  // the sink refused a block
  };

  explicit Inflater(Sink sink, size_t blockSize = 64 * 1024);
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates the chunk and hands on what it yields; false once the inflater
  // has stopped for damaged data or a refusing sink.
  bool Feed(const void* data, size_t size);
  // True when the stream was complete; false when it was cut short, damaged,
  // or the sink failed.
  bool Finish();
  State GetState() const { return state_; }
  size_t TotalOut() const { return totalOut_; }

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  Sink sink_;
  std::string block_;
  State state_ = State::kRunning;
  size_t totalOut_ = 0;
};

// Inflates a whole buffer into `out`. True when the data was one complete
// stream; otherwise `out` holds what could be inflated before the damage.
bool Inflate(const void* data, size_t size, std::string& out);
