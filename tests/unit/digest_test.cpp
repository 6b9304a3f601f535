/*
 * Checks the MD5 digests of files and their text form against known values and against each other.
 * A file can be digested from an offset, or in one pass that gives both the whole and the tail,
 * which starts at the second byte. An empty string stands for no digest, and it covers unreadable
 * files as well as ranges that hold no bytes.
 */
#include <gtest/gtest.h>

#include "base/digest.h"
#include "support/temp_dir.h"

namespace {

// Values below 0x10 must keep their leading zero, so that 16 bytes give 32 digits.
TEST(DigestText, UpperCaseHexInByteOrder) {
  const unsigned char bytes[16] = {0x00, 0x01, 0x0a, 0x0F, 0x10, 0x7f, 0x80, 0x9A,
                                   0xab, 0xBC, 0xcd, 0xde, 0xef, 0xf0, 0xfe, 0xff};
  EXPECT_EQ(DigestText(bytes), "00010A0F107F809AABBCCDDEEFF0FEFF");
}

TEST(FileDigest, ContentsAndOffsets) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    uint64_t offset;
    std::string expected;
  };
  // MD5 does define a digest for empty input, but here an empty range gives an empty string.
  // Callers can thus tell that there was nothing to digest.
  const Case cases[] = {
      {"abc", "abc", 0, "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "message digest", 0, "F96B697D7CB7938D525A2F31AAF161D0"},
      {"tail skips the first byte", "xabc", 1, "900150983CD24FB0D6963F7D28E17F72"},
      {"one byte", "a", 0, "0CC175B9C0F1B6A831C399E269772661"},
      {"one byte from offset 1", "a", 1, ""},
      {"empty file", "", 0, ""},
      {"empty file from offset 1", "", 1, ""},
      {"offset past the end", "abc", 10, ""},
      {"a million a", std::string(1000000, 'a'), 0, "7707D6AE4E027C70EEA2A935C2296F21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("f");
    WriteFile(path, c.content);
    EXPECT_EQ(FileDigest(path, c.offset), c.expected);
  }
}

TEST(FileDigest, UnreadableFilesHaveNoDigest) {
  TempDir dir;
  EXPECT_EQ(FileDigest(dir.file("missing"), 0), "");
  EXPECT_EQ(FileDigests(dir.file("missing")).whole, "");
  // A directory opens but every read fails.
  EXPECT_EQ(FileDigest(dir.path(), 0), "");
  EXPECT_EQ(FileDigests(dir.path()).whole, "");
  EXPECT_EQ(FileDigests(dir.path()).tail, "");
}

// The one-pass pair must equal the two separate digests, whatever the size
// relative to the read blocks.
TEST(FileDigests, EqualSeparateDigestsAtOffsetsZeroAndOne) {
  TempDir dir;
  // The sizes include 65536 with its neighbours on both sides and its double, where a tail shifted
  // by one byte could go wrong.
  const size_t sizes[] = {0, 1, 2, 3, 1025, 65535, 65536, 65537, 131072, 300001};
  uint32_t seed = 12345;
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (char& c : content) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 24);
    }
    const std::string path = dir.file("f");
    WriteFile(path, content);
    const FileDigestPair pair = FileDigests(path);
    EXPECT_EQ(pair.whole, FileDigest(path, 0));
    EXPECT_EQ(pair.tail, FileDigest(path, 1));
    // The whole digest needs at least one byte and the tail at least two, since it skips the
    // first.
    EXPECT_EQ(pair.whole.empty(), size < 1);
    EXPECT_EQ(pair.tail.empty(), size < 2);
  }
  // The tail of a file equals the whole digest of the same bytes without it.
  WriteFile(dir.file("long"), "x" + std::string(999999, 'a'));
  WriteFile(dir.file("short"), std::string(999999, 'a'));
  EXPECT_EQ(FileDigests(dir.file("long")).tail, FileDigest(dir.file("short"), 0));
}

}  // namespace
