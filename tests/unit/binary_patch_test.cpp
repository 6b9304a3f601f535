// Patches between two versions of a file through libzstd: what a patch
// gives, and that a damaged, cut, misapplied or oversized one gives nothing.
#include <gtest/gtest.h>

#include <string>

#include "base/binary_patch.h"

namespace {

// The unsigned generator wraps on overflow, so a seed gives the same bytes on each run. Bits 16 to
// 23 are taken because the low bits of such a generator repeat after short periods.
std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned x = seed;
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return bytes;
}

TEST(BinaryPatch, MakesTheTargetOnlyFromItsOwnReference) {
  const std::string older = Bytes(300000, 1);
  std::string newer = older;
  // The replacement keeps the length and the insertion adds 5000 bytes, so newer holds 305000. The
  // size limit below is then 15250, well above the 5064 bytes that are new.
  newer.replace(1000, 64, Bytes(64, 2));
  newer.insert(150000, Bytes(5000, 3));
  std::string patch;
  ASSERT_TRUE(MakeBinaryPatch(older, newer, patch));
  EXPECT_LT(patch.size(), newer.size() / 20);  // the shared bytes are not in it

  struct Case {
    const char* name;
    std::string reference, patch;
    uint64_t maxBytes;
    bool applies;
  };
  std::string damaged = patch;
  // Exclusive-or with a nonzero value cannot leave the byte as it was.
  damaged[damaged.size() / 2] ^= 0x5A;
  std::string otherReference = older;
  otherReference[200000] ^= 1;
  const Case cases[] = {
      {"the patch", older, patch, newer.size(), true},
      {"a byte of it changed", older, damaged, newer.size(), false},
      {"cut short", older, patch.substr(0, patch.size() - 1), newer.size(), false},
      {"with bytes after it", older, patch + "x", newer.size(), false},
      {"to another reference", otherReference, patch, newer.size(), false},
      {"past the bound", older, patch, newer.size() - 1, false},
      {"not a patch", older, "<html>", newer.size(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting with text in out shows that a refused patch clears it.
    std::string out = "left over";
    EXPECT_EQ(ApplyBinaryPatch(c.reference, c.patch, c.maxBytes, out), c.applies);
    EXPECT_EQ(out, c.applies ? newer : "");
  }
}

}  // namespace
