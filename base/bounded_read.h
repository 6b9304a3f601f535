// Reading a whole small file that the program did not necessarily write
// (keys, signatures, records): never more than a bound.
#pragma once

#include <cstdint>
#include <string>

enum class BoundedRead { Ok, Missing, TooLarge, Failed };

// The file's whole content when it holds at most maxBytes bytes.
BoundedRead ReadFileWithin(const std::string& path, uint64_t maxBytes, std::string& text);
