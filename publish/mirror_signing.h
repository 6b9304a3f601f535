// Signing a mirror's configuration and security-information files in
// minisign's format: each file gets "<file>.minisig" beside it, whose trusted
// comment names its time stamp, its server path and, when asked, its expiry.
// Also the publisher's key pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/minisign_format.h"

struct MirrorSigning {
  MinisignSecretKey key;
  int64_t timestamp = 0;                // unix seconds; 0: the time of signing
  std::optional<int64_t> validSeconds;  // the signature expires this long after its time stamp
};

// Writes DIR/rvsetup.key (the secret key, unencrypted, readable by its owner
// only from the moment it exists) and DIR/rvsetup.pub; refuses to replace an
// existing secret key. DIR is made for its owner alone (0700) when missing.
bool WriteKeyPair(const std::string& directory, std::string& reason);
// Reads a secret-key file (rvpublish's or minisign -G -W's).
bool ReadSigningKey(const std::string& path, MinisignSecretKey& key, std::string& reason);
// Writes root/serverPath.minisig for the file root/serverPath.
bool SignTreeFile(const std::string& root, const std::string& serverPath, const MirrorSigning& signing,
                  std::string& reason);
// Writes root/serverPath with `content` and, when signing, its signature
// beside it as one pair: both are written whole first and then renamed in,
// the file and right after it its signature, so that a program fetching the
// pair meanwhile finds the old pair or the new one but for a moment between
// two renames (and then fetches the pair once more).
bool WriteSignedTreeFile(const std::string& root, const std::string& serverPath, const std::string& content,
                         const MirrorSigning* signing, std::string& reason);
