// What lets a download survive a failure that passes: a body cut short is
// continued where it broke off (a range request, guarded by the validator of
// the answer it began with), and a failed try is repeated after a growing,
// randomly spread pause, within the bounds of base/timing.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/scratch_file.h"
#include "base/timing.h"

class HttpTransfer;

// The beginning of a body whose transfer broke off, kept by one download for
// its next try. It is this download's own scratch file, never a file found
// on disk, and it is used only for the same file (its URL less the server)
// and only when the server vouches, by the validator, that the rest belongs
// to the same version of the file.
struct PartialBody {
  std::string key;                    // the file's URL without its server's base
  std::unique_ptr<ScratchFile> file;  // the bytes received so far, still open
  uint64_t bytes = 0;
  std::string validator;  // a strong ETag, else the Last-Modified date, of the first answer

  bool Holds(const std::string& fileKey) const {
    return file && bytes > 0 && !validator.empty() && key == fileKey;
  }
  void Drop() { *this = PartialBody(); }
  // The request headers that ask for the rest of the body.
  std::vector<std::string> RangeHeaders() const;
};

// How one try of a download ended, and whether a later try may fare better.
struct TryOutcome {
  int32_t result = 0;
  bool passing = false;            // no connection, a reset or cut, a 5xx answer
  int64_t retryAfterSeconds = -1;  // what the server asked to wait; -1: nothing
};

// The validator of an answer that a range request may name in If-Range: its
// ETag unless that is weak (such a tag does not promise the same bytes),
// else its Last-Modified date; empty when it has neither.
std::string ValidatorOf(const HttpTransfer& transfer);
// Whether a 206 answer continues `partial`: its Content-Range starts where
// the kept bytes end, and it carries the same validator (a server that
// ignores If-Range would otherwise splice a new version onto the old one).
bool ContinuesPartial(const HttpTransfer& transfer, const PartialBody& partial);
// Whether an answer's status is worth another try: a server error other than
// 505 (the servers' own "too many updates", which a retry would only make
// worse) and 429 (too many requests).
bool IsPassingStatus(long status);
// The pause before retry number `retry` (0 for the first): the first pause
// doubled per retry up to the longest pause, drawn at random between its
// half and its whole.
Timing::ms BackOffPause(const Timing& timing, int retry);
