// First-entry extraction on any bytes, held to a bound.
#include <cstddef>
#include <cstdint>

#include "base/archive.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string archive = fuzz::File("answer.zip");
  const std::string out = fuzz::File("entry");
  fuzz::Write(archive, data, size);
  ExtractLimits limits;
  limits.maxBytes = 1 << 20;
  const ExtractResult result = ExtractFirstEntry(archive, out, limits);
  // Refusals of every kind pass; the size is checked just when an entry was extracted, and an
  // output of exactly 1048576 bytes still meets the bound.
  if (result == ExtractResult::kOk)
    fuzz::Check(fuzz::Read(out).size() <= limits.maxBytes, "entry within the bound");
  return 0;
}
