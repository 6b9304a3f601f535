// The files of minisign's signature scheme, read and written as minisign
// does, so that a publisher may sign with the standard tool as well as with
// rvpublish: public-key files, unencrypted secret-key files and ".minisig"
// signature files (Ed25519 over the BLAKE2b-512 hash of the file, algorithm
// bytes "ED"), and the trusted comment that this program's signatures carry.
// Nothing here decides whether a signature is trusted (see the engine).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using MinisignKeyId = std::array<unsigned char, 8>;

struct MinisignPublicKey {
  MinisignKeyId id{};
  std::array<unsigned char, 32> key{};
};

struct MinisignSecretKey {
  MinisignKeyId id{};
  std::array<unsigned char, 64> key{};  // libsodium's form: seed, then public key
};

struct MinisignSignature {
  std::array<unsigned char, 2> algorithm{};  // "ED" (prehashed) or the legacy "Ed"
  MinisignKeyId keyId{};
  std::array<unsigned char, 64> signature{};
  std::string trustedComment;                       // without "trusted comment: "
  std::array<unsigned char, 64> globalSignature{};  // over signature + trusted comment

  bool Prehashed() const { return algorithm[0] == 'E' && algorithm[1] == 'D'; }
};

// Most bytes of a trusted comment (minisign's own limit).
inline constexpr size_t kMaxTrustedCommentBytes = 8192;

// A key id as minisign prints it: 16 upper-case hexadecimal digits of the
// id read as a little-endian number.
std::string KeyIdText(const MinisignKeyId& id);

// A public-key file: one or more keys, each an "untrusted comment:" line
// followed by its base64 line (blank lines are skipped). False with a reason
// when any other line appears, a key line does not decode to an Ed25519 key,
// or the file holds no key at all.
bool ParsePublicKeyFile(const std::string& text, std::vector<MinisignPublicKey>& keys, std::string& reason);
// A ".minisig" file: "untrusted comment:" line, signature line, "trusted
// comment:" line, global-signature line. False with a reason otherwise.
bool ParseSignatureFile(const std::string& text, MinisignSignature& signature, std::string& reason);
// An unencrypted secret-key file (as "minisign -G -W" writes it). False with
// a reason for an encrypted or damaged key.
bool ParseSecretKeyFile(const std::string& text, MinisignSecretKey& key, std::string& reason);

std::string FormatPublicKeyFile(const MinisignPublicKey& key);
std::string FormatSecretKeyFile(const MinisignSecretKey& key);
std::string FormatSignatureFile(const MinisignSignature& signature);

// The trusted comment of this program's signatures:
//   timestamp:<unix seconds>\tfile:<server path>[\texpires:<unix seconds>]
struct SignedFileClaim {
  int64_t timestamp = 0;
  std::string file;
  std::optional<int64_t> expires;
};
std::optional<SignedFileClaim> ParseTrustedComment(const std::string& comment);
std::string FormatTrustedComment(const SignedFileClaim& claim);
