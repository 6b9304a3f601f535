// Unpacking of zip archives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

enum class ExtractResult {
  kOk,
  kNotArchive,   // not a readable archive, no entry, an unnamed first entry, or damaged data
  kTooLarge,     // the entry expands past the bound
  kWriteFailed,  // the destination could not be written
  kDiskFull,     // ... because the disk (or quota) is full
  kCanceled,     // keepGoing answered false
};

struct ExtractLimits {
  // Most bytes the entry may expand to; 0: no bound.
  uint64_t maxBytes = 0;
  // Asked between blocks; false stops the extraction. Empty: never stops.
  std::function<bool()> keepGoing;
};

// Writes the uncompressed data of the archive's first entry to `destination`
// (created or emptied first; what the entry claims to be is not trusted, every
// byte written is counted). On any result but kOk the destination holds
// nothing usable and the caller discards it.
ExtractResult ExtractFirstEntry(const std::string& archive, const std::string& destination,
                                const ExtractLimits& limits = ExtractLimits());
