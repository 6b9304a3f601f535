/*
 * These helpers work byte by byte and return a new value, leaving their arguments unchanged.
 * Letters, digits and white space are compared with fixed ASCII characters, not through the
 * locale. Only the control-character filter looks at UTF-8: Utf8Length tells it how many bytes to
 * copy as one character, or 0 when the byte must be judged alone.
 */
#include "base/text_util.h"

#include <algorithm>
#include <climits>

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string StripTrailingSpace(const std::string& text) {
  const size_t end = text.find_last_not_of(" \t\r\n\v\f");
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::vector<std::string> SplitAtBlanks(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t blank = text.find(' ', start);
    const size_t end = blank == std::string::npos ? text.size() : blank;
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

int32_t LeadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t");
  int64_t value = 0;
  // Capping at each digit keeps value * 10 far inside 64 bits however long the number is:
  // 2147483648 gives 2147483647. For blank text i is npos and the loop never runs.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
  return static_cast<int32_t>(value);
}

std::string WithTrailingSeparator(const std::string& directory, char separator) {
  if (!directory.empty() && directory.back() == separator) return directory;
  return directory + separator;
}

namespace {

// The length of the UTF-8 character that starts at text[at], or 0 when the
// bytes there are not one.
size_t Utf8Length(const std::string& text, size_t at) {
  const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  // Checked before the following bytes are read. A character cut off at the end, such as E2 82,
  // gives 0; the caller then keeps E2 and turns 82 into "?".
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string ReplaceControlCharacters(const std::string& text, LineBreaks lineBreaks) {
  const bool keep = lineBreaks == LineBreaks::kKeep;
  std::string safe;
  safe.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      if (c == '\t' || (keep && c == '\n'))
        safe += static_cast<char>(c);
      else if (!(keep && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
        safe += '?';
    } else if (c < 0x80) {
      safe += static_cast<char>(c);
    } else if (const size_t length = Utf8Length(text, i); length > 0) {
      // U+0080 to U+009F: C2 80 to C2 9F.
      if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
        safe += '?';
      else
        safe.append(text, i, length);
      // The loop's own ++i steps over the remaining byte.
      i += length - 1;
    } else {
      // Not UTF-8: a byte that an 8-bit terminal reads as a C1 control goes.
      safe += c <= 0x9F ? '?' : static_cast<char>(c);
    }
  }
  return safe;
}
