/*
 * Converts text between UTF-8 and UTF-16 one code point at a time: a decoder reads a character and
 * advances a position, and an encoding step appends it to the output. The two strict conversions
 * stop at the first malformed character and hand over a result only once the whole input has
 * decoded. The Windows helper for wide results instead replaces broken units and goes on. The
 * decoders read at the position unchecked, so callers keep it below the text's size.
 */
#include "base/utf16_text.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// One character from utf8 at `at`, which moves past it; false when the bytes
// there are no well-formed UTF-8 character (RFC 3629).
bool DecodeUtf8(const std::string& utf8, size_t& at, char32_t& c) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    c = lead;
    ++at;
    return true;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    // Continuation bytes end here, as do 0xC0 and 0xC1, which could only start overlong forms, and
    // 0xF5 and up, which would pass U+10FFFF.
    return false;
  }
  // Must precede the loop, which reads up to length - 1 bytes past the lead.
  if (utf8.size() - at < length) return false;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below 0x800, and ED A0 80 to
  // the surrogate 0xD800.
  if (c < smallest || c > 0x10FFFF || IsSurrogate(c)) return false;
  at += length;
  return true;
}

void EncodeUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One character from utf16 at `at`, which moves past it; false at a
// surrogate without its other half.
bool DecodeUtf16(const std::u16string& utf16, size_t& at, char32_t& c) {
  const char32_t first = utf16[at];
  if (!IsSurrogate(first)) {
    c = first;
    ++at;
    return true;
  }
  // A low half can't come first, and a high half as the last unit has no partner to read.
  if (first >= 0xDC00 || at + 1 >= utf16.size()) return false;
  const char32_t second = utf16[at + 1];
  if (second < 0xDC00 || second > 0xDFFF) return false;
  // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
  c = 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
  at += 2;
  return true;
}

}  // namespace

bool Utf8ToUtf16(const std::string& utf8, std::u16string& utf16, size_t* badOffset) {
  std::u16string out;
  // Enough for any input: one to three bytes become one unit, four bytes become two.
  out.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    char32_t c = 0;
    if (!DecodeUtf8(utf8, at, c)) {
      // A failed decode leaves the position alone, so this is the offset of the bad character's
      // first byte.
      if (badOffset) *badOffset = at;
      utf16.clear();
      return false;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  utf16 = std::move(out);
  return true;
}

bool Utf16ToUtf8(const std::u16string& utf16, std::string& utf8, size_t* badOffset) {
  std::string out;
  // Only a lower bound, as one unit can need three bytes.
  out.reserve(utf16.size());
  for (size_t at = 0; at < utf16.size();) {
    char32_t c = 0;
    if (!DecodeUtf16(utf16, at, c)) {
      if (badOffset) *badOffset = at;
      utf8.clear();
      return false;
    }
    EncodeUtf8(c, out);
  }
  utf8 = std::move(out);
  return true;
}

std::string DescribeInvalidUtf8(const std::string& text, size_t badOffset) {
  if (badOffset >= text.size()) return "the text is not UTF-8: it ends within a character";
  char byte[8];
  std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(text[badOffset]));
  return "the text is not UTF-8: byte " + std::string(byte) + " at offset " + std::to_string(badOffset);
}

std::filesystem::path PathFromUtf8(const std::string& utf8) { return std::filesystem::u8path(utf8); }

std::string Utf8FromPath(const std::filesystem::path& path) { return path.u8string(); }

#ifdef _WIN32

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

std::wstring WideFromUtf8(const std::string& utf8) {
  std::u16string utf16;
  if (!Utf8ToUtf16(utf8, utf16)) {
    errno = EILSEQ;
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return std::wstring();
  }
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Utf8FromWide(const std::wstring& wide) {
  const std::u16string utf16(wide.begin(), wide.end());
  std::string utf8;
  utf8.reserve(utf16.size());
  for (size_t at = 0; at < utf16.size();) {
    char32_t c = 0xFFFD;  // the stand-in for a broken unit
    // A failed decode changes neither argument, so U+FFFD stays in place and the loop must step on
    // itself or never end. Skipping just one unit keeps what follows: D800 0041 becomes U+FFFD and
    // "A".
    if (!DecodeUtf16(utf16, at, c)) ++at;
    EncodeUtf8(c, utf8);
  }
  return utf8;
}

#endif
