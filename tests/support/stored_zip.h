// Builds small zip archives for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

// The bytes of a zip archive holding the given (name, data) entries in order.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries);

// One entry of ZipArchive: stored as it is, or deflated.
struct ZipItem {
  std::string name;
  std::string data;
  bool deflated = false;
};

// The bytes of a zip archive holding the given entries in order.
std::string ZipArchive(const std::vector<ZipItem>& entries);
