// Small text operations shared by the readers of the program's files.
#pragma once

#include <string>
#include <vector>

// Upper-cases the ASCII letters and leaves every other byte alone, so the
// result never depends on the locale the program runs in.
std::string UpperCase(const std::string& text);

// The text without trailing white space (blank, tab, CR, LF, VT, FF).
std::string StripTrailingSpace(const std::string& text);

// The pieces of text between blanks, empty pieces skipped.
std::vector<std::string> SplitAtBlanks(const std::string& text);
