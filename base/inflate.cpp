/*
 * Drives zlib's inflate over input that arrives in pieces and passes the output to a sink through
 * one reused block. The state starts as running and leaves that only once, for complete, damaged
 * or sink failed; Feed and Finish answer from it. Inflate wraps this for a whole buffer, with a
 * sink that appends to a string.
 */
#include "base/inflate.h"

#include <zlib.h>

// Window bits 15 plus 32: zlib's own detection of a zlib or gzip header.
constexpr int kAutoDetectWindowBits = 15 + 32;

// inflateEnd may only follow a successful inflateInit2, which the flag records.
struct Inflater::Stream {
  z_stream z{};
  bool initialised = false;
  Stream() { initialised = inflateInit2(&z, kAutoDetectWindowBits) == Z_OK; }
  ~Stream() {
    if (initialised) inflateEnd(&z);
  }
};

// A block size of 0 becomes 1, as inflate cannot make progress without room for output.
Inflater::Inflater(Sink sink, size_t blockSize)
    : stream_(std::make_unique<Stream>()), sink_(std::move(sink)), block_(blockSize ? blockSize : 1, '\0') {
  if (!stream_->initialised) state_ = State::kDamaged;
}

Inflater::~Inflater() = default;

bool Inflater::Feed(const void* data, size_t size) {
  if (state_ == State::kComplete) return true;
  if (state_ != State::kRunning) return false;
  z_stream& z = stream_->z;
  const unsigned char* next = static_cast<const unsigned char*>(data);
  // zlib counts in unsigned int; hand over very large chunks in parts.
  while (size > 0 && state_ == State::kRunning) {
    // At most 1 GiB per round: 2.5 GiB of input takes three rounds, the last with 0.5 GiB.
    const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    z.next_in = const_cast<Bytef*>(next);
    z.avail_in = chunk;
    while (state_ == State::kRunning) {
      z.next_out = reinterpret_cast<Bytef*>(&block_[0]);
      z.avail_out = static_cast<uInt>(block_.size());
      const int rc = inflate(&z, Z_NO_FLUSH);
      const size_t produced = block_.size() - z.avail_out;
      if (produced > 0) {
        totalOut_ += produced;
        // The sink gets its block before the return code is looked at, so a refused last block
        // counts as a sink failure even when the stream ended with it.
        if (!sink_(reinterpret_cast<const unsigned char*>(block_.data()), produced)) {
          state_ = State::kSinkFailed;
          break;
        }
      }
      // Z_OK with a full block loops again, since zlib may hold more output even when the input is
      // used up. Bytes after the stream's end are ignored.
      if (rc == Z_STREAM_END) {
        state_ = State::kComplete;
      } else if (rc == Z_BUF_ERROR || (rc == Z_OK && z.avail_in == 0 && z.avail_out > 0)) {
        break;  // all input used; wait for the next chunk
      } else if (rc != Z_OK) {
        // This also takes in streams that ask for a preset dictionary, as none is supplied.
        state_ = State::kDamaged;
      }
    }
    next += chunk;
    size -= chunk;
  }
  return state_ == State::kRunning || state_ == State::kComplete;
}

bool Inflater::Finish() { return state_ == State::kComplete; }

bool Inflate(const void* data, size_t size, std::string& out) {
  out.clear();
  Inflater inflater([&out](const unsigned char* block, size_t length) {
    out.append(reinterpret_cast<const char*>(block), length);
    return true;
  });
  // The result can be ignored: Finish is true only if the stream reached its end.
  inflater.Feed(data, size);
  return inflater.Finish();
}
