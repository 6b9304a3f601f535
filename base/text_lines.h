// Reading the program's text files line by line.
#pragma once

#include <string>
#include <vector>

// Splits text at LF, CR LF and CR; a last line without a line end counts,
// an empty text has no lines.
std::vector<std::string> SplitTextLines(const std::string& text);

// Reads a whole file and splits it into lines; false when the file cannot be
// opened or read (lines is then empty).
bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines);

// True when a file of that name exists (a directory does not count).
bool IsExistingFile(const std::string& fileName);
