// Whether a downloaded file may be used, given its ".minisig": signed by a
// trusted key, for this server path, not older than the copy of that path
// accepted before, and not expired.
#pragma once

#include <cstdint>
#include <string>

#include "base/minisign_format.h"
#include "engine/signed_record.h"
#include "engine/trusted_keys.h"

struct SignatureVerdict {
  bool accepted = false;
  std::string why;        // when refused: why, as part of a sentence
  SignedFileClaim claim;  // when accepted: what the signature says
  std::string keyId;      // when accepted: the key that signed it
  // When refused: the file and its signature disagree, or the signature is
  // damaged, as when they were fetched while a publisher replaced them; the
  // pair fetched again may agree. No other refusal can come from that.
  bool torn = false;
};

// `file` and `signatureFile` are local copies; `serverPath` is the path the
// file was asked for ("downloads/rvgame.htm"); `now` is in unix seconds;
// `signedAtLeast` (unix seconds, 0 for none) is the oldest signing time the
// signed global configuration allows for the file.
SignatureVerdict JudgeSignedFile(const TrustedKeys& trusted, const SignedRecord& record,
                                 const std::string& serverPath, const std::string& file,
                                 const std::string& signatureFile, int64_t now, int64_t signedAtLeast = 0);

// A time in unix seconds as people read it ("2026-12-16 09:30:00 UTC").
std::string UtcText(int64_t seconds);
