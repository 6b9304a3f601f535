// The public keys whose signatures the program trusts: the keys built into
// the program (the CMake setting RVSETUP_TRUSTED_KEY_FILE), those of
// "rvsetup.pub" in the program's directory and those of the file that
// RVSETUP_TRUSTED_KEYS names. With none of them, files are used unsigned.
#pragma once

#include <string>
#include <vector>

#include "base/minisign_format.h"

inline constexpr const char kTrustedKeysFileName[] = "rvsetup.pub";
inline constexpr const char kTrustedKeysVariable[] = "RVSETUP_TRUSTED_KEYS";
// Most bytes of a public-key file.
inline constexpr uint64_t kMaxKeyFileBytes = 16 * 1024;

struct TrustedKeys {
  std::vector<MinisignPublicKey> keys;
  // A key source that was asked for but could not be read (a damaged
  // rvsetup.pub, a missing file named by the variable): every signed file is
  // refused then, rather than taken unsigned.
  std::string problem;

  bool Pinned() const { return !keys.empty() || !problem.empty(); }
  const MinisignPublicKey* Find(const MinisignKeyId& id) const;
};

TrustedKeys LoadTrustedKeys();
