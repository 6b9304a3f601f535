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

// The directory with the separator at its end (added when missing).
std::string WithTrailingSeparator(const std::string& directory, char separator);
