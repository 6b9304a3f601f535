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
