// Unpacking of zip archives.
#pragma once

#include <string>

// Writes the uncompressed data of the archive's first entry to `destination`
// (created or emptied first). False when the archive cannot be read, has no
// entry, its first entry has an empty name, or the entry's data is damaged or
// could not be written whole.
bool ExtractFirstEntry(const std::string& archive, const std::string& destination);
