// The cryptography of minisign signatures, through libsodium: the BLAKE2b-512
// prehash of a file, checking a signature against a public key, and making
// keys and signatures (for the publisher and the tests).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/minisign_format.h"

using FileHash = std::array<unsigned char, 64>;

// Prepares libsodium once per process; false when it cannot be used (no
// signature then counts as valid).
bool SodiumReady();

// BLAKE2b-512 of the file's whole content; false when it cannot be read.
bool HashFile(const std::string& path, FileHash& hash);
FileHash HashText(const std::string& text);

enum class SignatureCheck {
  Valid,
  LegacyForm,    // algorithm "Ed": the file itself was signed, not its hash
  OtherKey,      // made by a key other than this one
  BadSignature,  // does not match the file's content
  BadComment,    // the trusted comment is not the one that was signed
  Unavailable,   // libsodium could not be prepared
};
// Checks both signatures of a ".minisig" against the key and the file's hash.
SignatureCheck CheckSignature(const MinisignSignature& signature, const MinisignPublicKey& key,
                              const FileHash& hash);

// A new key pair with a random key id.
MinisignSecretKey NewSecretKey();
MinisignPublicKey PublicKeyOf(const MinisignSecretKey& key);
// A prehashed ("ED") signature of the hash with the trusted comment.
MinisignSignature Sign(const MinisignSecretKey& key, const FileHash& hash, const std::string& trustedComment);
