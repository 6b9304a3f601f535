// Patches between two versions of a file: zstd's patch-from mode, in which
// the older version is the reference that the compressed newer version
// refers back to. A patch is one zstd frame that names its output size and
// carries a checksum of it, so a damaged patch fails here as a rule, and the
// digests the caller checks afterwards catch the rest.
#pragma once

#include <cstdint>
#include <string>

// The patch that turns `reference` into `target`; false when zstd fails.
bool MakeBinaryPatch(const std::string& reference, const std::string& target, std::string& patch);

// Applies a patch to `reference` into `target`. False, with `target` empty,
// for anything but one whole frame that names an output size of at most
// maxBytes and decodes to exactly that many bytes with a matching checksum.
bool ApplyBinaryPatch(const std::string& reference, const std::string& patch, uint64_t maxBytes,
                      std::string& target);
