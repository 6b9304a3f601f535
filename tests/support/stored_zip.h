// Builds small zip archives (stored, uncompressed entries) for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The bytes of a zip archive holding the given (name, data) entries in order.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);
