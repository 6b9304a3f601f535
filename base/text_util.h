// Small text operations shared by the readers of the program's files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Upper-cases the ASCII letters and leaves every other byte alone, so the
// result never depends on the locale the program runs in.
std::string UpperCase(const std::string& text);

// The text without trailing white space (blank, tab, CR, LF, VT, FF).
std::string StripTrailingSpace(const std::string& text);

// The pieces of text between blanks, empty pieces skipped.
std::vector<std::string> SplitAtBlanks(const std::string& text);

// The decimal number at the start of text: leading blanks skipped, digits up
// to the first other character, 0 when there are none; capped at INT32_MAX.
int32_t LeadingNumber(const std::string& text);

// Which letters count as hexadecimal digits: the upper-case ones only (the
// program's own digests and module pages), or either case.
enum class HexLetters { kUpperOnly, kEitherCase };

// The value (0 to 15) of a hexadecimal digit, or -1 for any other character.
constexpr int HexDigitValue(char c, HexLetters letters) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (letters == HexLetters::kEitherCase && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The directory with the separator at its end (added when missing).
std::string WithTrailingSeparator(const std::string& directory, char separator);

// The text made safe to show or log when it may hold bytes from outside (a
// server's text, a file's content): every control character, C0 (below
// 0x20), DEL and C1 (U+0080 to U+009F, and a lone byte 0x80 to 0x9F that is
// no part of a UTF-8 character), becomes "?", so that no escape sequence
// reaches a terminal or a log reader. Tabs stay; line feeds stay too with
// LineBreaks::kKeep (a CR before a LF is then dropped); other text, UTF-8
// included, is left alone.
enum class LineBreaks { kReplace, kKeep };
std::string ReplaceControlCharacters(const std::string& text, LineBreaks lineBreaks);
