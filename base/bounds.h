// Upper bounds on what the update servers can make the program receive,
// expand or wait for. The defaults are far above any real file yet far below
// what a small disk holds; each can be changed without rebuilding through the
// environment variable named beside it (a whole number of bytes, of bytes
// per second, or of seconds). Tests replace them through SetBounds.
#pragma once

#include <cstdint>

struct Bounds {
  // One downloaded file (module page, program build).      RVSETUP_MAX_FILE_BYTES
  uint64_t fileBytes = 256ull << 20;
  // The configuration and security-information files.       RVSETUP_MAX_TEXT_BYTES
  uint64_t textFileBytes = 1ull << 20;
  // What one archive entry or one module page expands to.   RVSETUP_MAX_EXPANDED_BYTES
  uint64_t expandedBytes = 256ull << 20;
  // Average rate a body must keep up once the grace time of
  // Timing (transferGrace) has passed, so a trickle ends.   RVSETUP_MIN_TRANSFER_RATE
  uint64_t minTransferRate = 256;
  // Most seconds one file's body may take, however steadily it
  // arrives (a body paced just above the other bounds could
  // otherwise run for hours), on top of the program's own
  // pause per block of the bytes the file may have.         RVSETUP_MAX_FILE_SECONDS
  uint64_t fileSeconds = 30 * 60;
  // A ".minisig" signature file (a few lines of base64 and
  // the trusted comment).                                   RVSETUP_MAX_SIGNATURE_BYTES
  uint64_t signatureBytes = 4096;
};

// The bounds in force (the defaults, changed by the environment variables).
const Bounds& GetBounds();
// Replaces the bounds in force; returns the previous ones.
Bounds SetBounds(const Bounds& bounds);
