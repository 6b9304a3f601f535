// Inflating any bytes: in one piece and streamed in pieces of any size must
// give the same bytes and the same end state.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/inflate.h"
#include "fuzz_support.h"

namespace {
constexpr size_t kBound = 16 << 20;  // keeps a bomb from exhausting memory

struct Outcome {
  std::string bytes;
  Inflater::State state;
};

Outcome Run(const uint8_t* data, size_t size, size_t piece, size_t block) {
  Outcome outcome;
  Inflater inflater(
      [&](const unsigned char* out, size_t length) {
        if (outcome.bytes.size() + length > kBound) return false;
        outcome.bytes.append(reinterpret_cast<const char*>(out), length);
        return true;
      },
      block);
  for (size_t at = 0; at < size; at += piece) {
    if (!inflater.Feed(data + at, std::min(piece, size - at))) break;
  }
  outcome.state = inflater.GetState();
  return outcome;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 97;
  const size_t block = 1 + data[1] * 37;
  data += 2;
  size -= 2;
  const Outcome whole = Run(data, size, size ? size : 1, 64 * 1024);
  const Outcome pieces = Run(data, size, piece, block);
  if (whole.state == Inflater::State::kSinkFailed || pieces.state == Inflater::State::kSinkFailed) return 0;
  fuzz::Check(whole.state == pieces.state, "same end state");
  if (whole.state == Inflater::State::kDamaged) {
    // Where the damage shows may depend on how the input was cut; what came
    // before it may not.
    const std::string& shorter = whole.bytes.size() < pieces.bytes.size() ? whole.bytes : pieces.bytes;
    const std::string& longer = whole.bytes.size() < pieces.bytes.size() ? pieces.bytes : whole.bytes;
    fuzz::Check(longer.compare(0, shorter.size(), shorter) == 0, "same bytes before the damage");
  } else {
    fuzz::Check(whole.bytes == pieces.bytes, "same bytes");
  }
  return 0;
}
