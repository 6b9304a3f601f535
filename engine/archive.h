// Zip archive helper.
#pragma once

#include <string>

// Writes the uncompressed data of the archive's first entry to `destination`
// (emptied first). False when the archive cannot be read, has no entry, or
// its first entry has an empty name.
bool ExtractFirstEntry(const std::string& archive, const std::string& destination);
