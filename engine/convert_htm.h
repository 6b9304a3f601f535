// Conversion of a module page (the compressed module library written as
// hexadecimal text inside HTML) back into the library file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The hexadecimal stage of the conversion as a streaming decoder: text is fed
// in blocks of any size and the state carries over from one block to the next.
// Upper-case pairs "0"-"9"/"A"-"F" make bytes, a lone digit followed by any
// other character makes a byte of its own value, "<" up to the next ">" is
// markup and skipped, every other character is ignored.
class HexPageDecoder {
 public:
  // Decodes `size` characters into `out`, which must hold at least size / 2 + 1
  // bytes; returns the number of bytes written.
  size_t Decode(const char* text, size_t size, unsigned char* out);

 private:
  enum class State { kText, kSecondDigit, kMarkup };
  State state_ = State::kText;
  unsigned char first_ = 0;
};

// How much of a page's start the conversion reads for its header and for
// "Not Yet Supported"; a page of the latter kind means nothing beyond it.
inline constexpr size_t kPageHeadBytes = 256;

struct ConvertLimits {
  // Most bytes the library may have; 0: no bound.
  uint64_t maxBytes = 0;
  // Asked before each block of the page; false cancels. Empty: never.
  std::function<bool()> keepGoing;
  // Set by the conversion when it refused the page for its size.
  mutable bool refusedForSize = false;
};

// Converts the page at pagePath into the library at libraryPath (created or
// emptied). Result 0, or 111 (no page), 113 (cannot open), 112 (empty page),
// 135 ("Not Yet Supported" page), 114 (no valid header, or a page that
// expands past its bound), 1 (canceled), 102 (the library could not be
// written, for example on a full disk), with errorText set. Damaged
// compressed data is not detected here: the digests of the result tell
// whether it is the right library.
int32_t ConvertHtm(const std::string& pagePath, const std::string& libraryPath, std::string& errorText,
                   const ConvertLimits& limits);
// The same, bounded by the expansion bound of base/bounds.h, never canceled.
int32_t ConvertHtm(const std::string& pagePath, const std::string& libraryPath, std::string& errorText);
