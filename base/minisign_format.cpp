/*
 * Converts keys, signatures and trusted comments between their text files and fixed-size byte
 * records. Parsing takes the text apart into lines, decodes a base64 line to an exact byte count,
 * checks the algorithm bytes and copies the fields out by offset; formatting fills the same layout
 * and encodes it. Failures come back as false with a reason, or as an empty optional for the
 * trusted comment. No signature is verified here: that is left to CheckSignature, which takes the
 * parsed records.
 */
#include "base/minisign_format.h"

#include <charconv>
#include <cstring>

#include <sodium.h>

#include "base/minisign_crypto.h"
#include "base/text_lines.h"

namespace {

const char kUntrustedPrefix[] = "untrusted comment: ";
const char kTrustedPrefix[] = "trusted comment: ";
// Base64 sizes: algorithm + key id + key (public), algorithm + key id +
// signature, and the secret key's algorithm, kdf, checksum algorithm, salt,
// two limits, key id, key and checksum.
constexpr size_t kPublicKeyBytes = 2 + 8 + 32;
// 74 bytes, written as 100 base64 characters; the signature itself starts at offset 10.
constexpr size_t kSignatureBytes = 2 + 8 + 64;
// 158 bytes, written as 212 base64 characters. The key id starts at offset 54, the key at 62 and
// the checksum at 126.
constexpr size_t kSecretKeyBytes = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Exactly `size` bytes from one line of standard base64 with padding.
bool DecodeBase64(const std::string& line, unsigned char* out, size_t size) {
  // The longest line that can decode to `size` bytes; longer ones are no key.
  if (!SodiumReady() || line.empty() ||
      line.size() > sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL))
    return false;
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, size, line.data(), line.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  // A line that is too short decodes without an error, and because `end` is passed, libsodium
  // stops at a foreign character instead of failing. Both the byte count and the stopping place
  // must therefore be compared.
  return length == size && end == line.data() + line.size();
}

std::string EncodeBase64(const unsigned char* data, size_t size) {
  SodiumReady();
  std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts a closing null: 42 bytes give a buffer of 57 characters, of which 56
  // are text.
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A line without the blanks that editors leave at its end.
std::string Trimmed(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}

// The lines of a key or signature file; the trusted comment keeps its tabs.
std::vector<std::string> Lines(const std::string& text) { return SplitTextLines(text); }

bool ParseNumber(const std::string& text, int64_t& value) {
  // Eighteen digits stay below 10^18 and so fit in int64_t without overflow. Signs, blanks and an
  // empty text are refused.
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
}

}  // namespace

std::string KeyIdText(const MinisignKeyId& id) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last byte to the first: the bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (size_t i = id.size(); i-- > 0;) {
    text += kDigits[id[i] >> 4];
    text += kDigits[id[i] & 15];
  }
  return text;
}

// When this returns false, keys may still hold those read before the bad line, so the result must
// be looked at first.
bool ParsePublicKeyFile(const std::string& text, std::vector<MinisignPublicKey>& keys, std::string& reason) {
  keys.clear();
  bool commentSeen = false;
  for (const std::string& raw : Lines(text)) {
    const std::string line = Trimmed(raw);
    if (line.empty()) continue;
    // Trimming takes the blank off the end of an empty comment, which then no longer matches the
    // prefix; hence the second comparison.
    if (StartsWith(line, kUntrustedPrefix) || line == "untrusted comment:") {
      commentSeen = true;
      continue;
    }
    unsigned char bytes[kPublicKeyBytes];
    if (!commentSeen || !DecodeBase64(line, bytes, sizeof bytes)) {
      reason = "a line is neither a comment nor a public key";
      return false;
    }
    if (bytes[0] != 'E' || bytes[1] != 'd') {
      reason = "a key is not an Ed25519 key";
      return false;
    }
    MinisignPublicKey key;
    std::memcpy(key.id.data(), bytes + 2, key.id.size());
    std::memcpy(key.key.data(), bytes + 10, key.key.size());
    keys.push_back(key);
    // One comment admits one key: a second key line directly after the first is refused, while
    // several comments in a row are accepted.
    commentSeen = false;
  }
  if (keys.empty()) {
    reason = "it holds no public key";
    return false;
  }
  return true;
}

// The four lines are found by position, so a blank line among them is an error here, unlike in a
// public-key file.
bool ParseSignatureFile(const std::string& text, MinisignSignature& signature, std::string& reason) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.size() < 4) {
    reason = "it has fewer than four lines";
    return false;
  }
  if (!StartsWith(lines[0], kUntrustedPrefix) && Trimmed(lines[0]) != "untrusted comment:") {
    reason = "its first line is not an untrusted comment";
    return false;
  }
  unsigned char bytes[kSignatureBytes];
  if (!DecodeBase64(Trimmed(lines[1]), bytes, sizeof bytes)) {
    reason = "its signature line is not valid base64 of a signature";
    return false;
  }
  // This line is tested and stored untrimmed, because the second signature covers its exact bytes;
  // dropping a trailing blank would make CheckSignature report BadComment.
  if (!StartsWith(lines[2], kTrustedPrefix) ||
      lines[2].size() - std::strlen(kTrustedPrefix) > kMaxTrustedCommentBytes) {
    reason = "its third line is not a trusted comment";
    return false;
  }
  if (!DecodeBase64(Trimmed(lines[3]), signature.globalSignature.data(), signature.globalSignature.size())) {
    reason = "its comment signature line is not valid base64 of a signature";
    return false;
  }
  // The algorithm bytes are copied without a test; CheckSignature tells "ED" from the older "Ed"
  // and rejects the latter.
  std::memcpy(signature.algorithm.data(), bytes, 2);
  std::memcpy(signature.keyId.data(), bytes + 2, signature.keyId.size());
  std::memcpy(signature.signature.data(), bytes + 10, signature.signature.size());
  signature.trustedComment = lines[2].substr(std::strlen(kTrustedPrefix));
  return true;
}

// The key is filled before its checksum is compared, so after false its content must not be used.
bool ParseSecretKeyFile(const std::string& text, MinisignSecretKey& key, std::string& reason) {
  const std::vector<std::string> lines = Lines(text);
  if (lines.size() < 2 || !StartsWith(lines[0], "untrusted comment:")) {
    reason = "it is not a secret-key file";
    return false;
  }
  unsigned char bytes[kSecretKeyBytes];
  if (!DecodeBase64(Trimmed(lines[1]), bytes, sizeof bytes) || std::memcmp(bytes, "Ed", 2) != 0 ||
      std::memcmp(bytes + 4, "B2", 2) != 0) {
    reason = "it is not an Ed25519 secret key";
    return false;
  }
  // Two zero bytes in the kdf field mean that the key is stored in the clear. With another value
  // the bytes that follow are not a usable key.
  if (bytes[2] != 0 || bytes[3] != 0) {
    reason = "the key is encrypted (make an unencrypted one, as with minisign -G -W)";
    // sodium_memzero is used because a plain memset of a buffer about to go out of scope may be
    // optimised away.
    sodium_memzero(bytes, sizeof bytes);
    return false;
  }
  const unsigned char* keyNumber = bytes + 2 + 2 + 2 + 32 + 8 + 8;
  std::memcpy(key.id.data(), keyNumber, key.id.size());
  std::memcpy(key.key.data(), keyNumber + 8, key.key.size());
  // The checksum: BLAKE2b-256 of algorithm, key id and key. An unencrypted
  // key of minisign may carry none (all zero).
  const unsigned char* checksum = keyNumber + 8 + 64;
  unsigned char expected[32];
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, sizeof expected);
  crypto_generichash_update(&state, bytes, 2);
  // Key id and key lie side by side, so one update covers their 72 bytes.
  crypto_generichash_update(&state, keyNumber, 8 + 64);
  crypto_generichash_final(&state, expected, sizeof expected);
  static const unsigned char kZero[32] = {};
  const bool checked = std::memcmp(checksum, expected, 32) == 0 || std::memcmp(checksum, kZero, 32) == 0;
  // The wipe has to follow the comparison, since `checksum` points into this buffer.
  sodium_memzero(bytes, sizeof bytes);
  if (!checked) {
    reason = "the key's checksum is wrong (a damaged file)";
    return false;
  }
  return true;
}

std::string FormatPublicKeyFile(const MinisignPublicKey& key) {
  unsigned char bytes[kPublicKeyBytes] = {'E', 'd'};
  std::memcpy(bytes + 2, key.id.data(), key.id.size());
  std::memcpy(bytes + 10, key.key.data(), key.key.size());
  return "untrusted comment: minisign public key " + KeyIdText(key.id) + "\n" +
         EncodeBase64(bytes, sizeof bytes) + "\n";
}

std::string FormatSecretKeyFile(const MinisignSecretKey& key) {
  // The salt and the two limits stay zero, as no kdf is used. The checksum below is taken over the
  // same bytes as in ParseSecretKeyFile, so the file reads back.
  unsigned char bytes[kSecretKeyBytes] = {'E', 'd', 0, 0, 'B', '2'};
  unsigned char* keyNumber = bytes + 2 + 2 + 2 + 32 + 8 + 8;
  std::memcpy(keyNumber, key.id.data(), key.id.size());
  std::memcpy(keyNumber + 8, key.key.data(), key.key.size());
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 32);
  crypto_generichash_update(&state, bytes, 2);
  crypto_generichash_update(&state, keyNumber, 8 + 64);
  crypto_generichash_final(&state, keyNumber + 8 + 64, 32);
  std::string text = "untrusted comment: rvpublish secret key " + KeyIdText(key.id) + " (unencrypted)\n" +
                     EncodeBase64(bytes, sizeof bytes) + "\n";
  sodium_memzero(bytes, sizeof bytes);
  return text;
}

// The trusted comment must hold no line break, or the second signature would no longer stand on
// the fourth line where ParseSignatureFile looks for it.
std::string FormatSignatureFile(const MinisignSignature& signature) {
  unsigned char bytes[kSignatureBytes];
  std::memcpy(bytes, signature.algorithm.data(), 2);
  std::memcpy(bytes + 2, signature.keyId.data(), signature.keyId.size());
  std::memcpy(bytes + 10, signature.signature.data(), signature.signature.size());
  return "untrusted comment: signature from rvpublish secret key " + KeyIdText(signature.keyId) + "\n" +
         EncodeBase64(bytes, sizeof bytes) + "\n" + kTrustedPrefix + signature.trustedComment + "\n" +
         EncodeBase64(signature.globalSignature.data(), signature.globalSignature.size()) + "\n";
}

std::optional<SignedFileClaim> ParseTrustedComment(const std::string& comment) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = comment.find('\t', start);
    // Empty fields are kept, so a doubled tab raises the count and shifts the fields instead of
    // being skipped.
    fields.push_back(comment.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  SignedFileClaim claim;
  // The offsets are the label lengths: "timestamp:" has 10 characters, "file:" 5 and "expires:" 8.
  // From "timestamp:1700000000\tfile:a.zip" come 1700000000 and "a.zip".
  if (fields.size() < 2 || fields.size() > 3 || !StartsWith(fields[0], "timestamp:") ||
      !ParseNumber(fields[0].substr(10), claim.timestamp) || !StartsWith(fields[1], "file:"))
    return std::nullopt;
  claim.file = fields[1].substr(5);
  if (claim.file.empty()) return std::nullopt;
  if (fields.size() == 3) {
    int64_t expires = 0;
    // A third field other than an expiry makes the whole comment invalid rather than being
    // ignored, so a misspelt label cannot pass for a claim without an expiry.
    if (!StartsWith(fields[2], "expires:") || !ParseNumber(fields[2].substr(8), expires)) return std::nullopt;
    claim.expires = expires;
  }
  return claim;
}

// The file name must hold no tab, which ParseTrustedComment would take as the start of another
// field.
std::string FormatTrustedComment(const SignedFileClaim& claim) {
  std::string text = "timestamp:" + std::to_string(claim.timestamp) + "\tfile:" + claim.file;
  if (claim.expires) text += "\texpires:" + std::to_string(*claim.expires);
  return text;
}
