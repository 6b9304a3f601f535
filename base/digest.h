// MD5 digests of files in the program's text form: 32 upper-case hexadecimal
// digits, or the empty text for "no digest".
#pragma once

#include <cstdint>
#include <string>

// The 16 digest bytes as 32 upper-case hexadecimal digits.
std::string DigestText(const unsigned char digest[16]);

// The digest text of the file's bytes from `offset` to its end; the empty text
// when the file is missing, cannot be read, or has no byte at or after offset.
std::string FileDigest(const std::string& path, uint64_t offset);

// The digest text of the whole content of an open file (read from its start;
// the descriptor stays open).
std::string DescriptorDigest(int descriptor);

// The whole-file digest and the tail digest (the file without its first byte),
// taken in one read of the file. Each equals FileDigest at offset 0 and 1.
struct FileDigestPair {
  std::string whole;
  std::string tail;
};
FileDigestPair FileDigests(const std::string& path);
