// Module page conversion on any bytes, and with a valid header in front of
// any body: decoding the body in pieces of any size and inflating the result
// must give the library the conversion wrote.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/inflate.h"
#include "engine/convert_htm.h"
#include "fuzz_support.h"

namespace {
const char kHeader[] = "<html><body><p>S100000 1 name tag note<p>";
constexpr uint64_t kBound = 1 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page = fuzz::File("page.htm");
  const std::string library = fuzz::File("library.so");
  ConvertLimits limits;
  limits.maxBytes = kBound;
  std::string error;

  // Any bytes as a whole page: only the result codes of the conversion.
  fuzz::Write(page, data, size);
  ConvertHtm(page, library, error, limits);

  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = std::string(kHeader) + body;
  fuzz::Write(page, text.data(), text.size());
  const int32_t result = ConvertHtm(page, library, error, limits);
  // A "Not Yet Supported" page says so within its first 256 bytes.
  if (result == 135) return 0;
  fuzz::Check(result == 0 || result == 114, "a page with a valid header converts or is refused for its size");

  HexPageDecoder decoder;
  std::string inflated;
  bool tooLarge = false;
  Inflater inflater([&](const unsigned char* block, size_t length) {
    if (inflated.size() + length > kBound) {
      tooLarge = true;
      return false;
    }
    inflated.append(reinterpret_cast<const char*>(block), length);
    return true;
  });
  std::vector<unsigned char> decoded(piece / 2 + 1);
  for (size_t at = 0; at < body.size() && inflater.GetState() == Inflater::State::kRunning; at += piece) {
    const size_t n = std::min(piece, body.size() - at);
    const size_t bytes = decoder.Decode(body.data() + at, n, decoded.data());
    if (bytes > 0) inflater.Feed(decoded.data(), bytes);
  }
  fuzz::Check(tooLarge == (result == 114), "the size refusal agrees");
  if (result == 0) fuzz::Check(fuzz::Read(library) == inflated, "pieces give the same library");
  return 0;
}
