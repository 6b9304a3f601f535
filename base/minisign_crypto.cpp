/*
 * Hashes files and texts with BLAKE2b and makes or verifies Ed25519 signatures of those hashes
 * through libsodium. A signature has two layers: the first covers the file hash, the second covers
 * the first signature followed by the trusted comment. CommentMessage builds the bytes of the
 * second layer for both Sign and CheckSignature, so the two sides agree on them.
 */
#include "base/minisign_crypto.h"

#include <cstring>
#include <vector>

#include <sodium.h>

#include "base/file_ptr.h"

bool SodiumReady() {
  // The static runs sodium_init on the first call and keeps its result for later ones. A repeated
  // initialisation returns 1, which the test accepts as well as 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool HashFile(const std::string& path, FileHash& hash) {
  FilePtr file = OpenFile(path, "rb");
  if (!file || !SodiumReady()) return false;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  std::vector<unsigned char> block(64 * 1024);
  size_t count;
  while ((count = std::fread(block.data(), 1, block.size(), file.get())) > 0)
    crypto_generichash_update(&state, block.data(), count);
  // A count of zero ends the loop at the file's end and on a read error alike; without this test a
  // half-read file would yield a hash.
  if (std::ferror(file.get())) return false;
  crypto_generichash_final(&state, hash.data(), hash.size());
  return true;
}

FileHash HashText(const std::string& text) {
  FileHash hash{};
  SodiumReady();
  crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  return hash;
}

namespace {

// What the comment signature covers: the file signature, then the comment.
std::vector<unsigned char> CommentMessage(const MinisignSignature& signature) {
  std::vector<unsigned char> message(signature.signature.begin(), signature.signature.end());
  message.insert(message.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  return message;
}

}  // namespace

SignatureCheck CheckSignature(const MinisignSignature& signature, const MinisignPublicKey& key,
                              const FileHash& hash) {
  if (!SodiumReady()) return SignatureCheck::Unavailable;
  if (!signature.Prehashed()) return SignatureCheck::LegacyForm;
  // The id tells whether this key is the one to try; the proof is the verification below.
  if (signature.keyId != key.id) return SignatureCheck::OtherKey;
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data()) != 0)
    return SignatureCheck::BadSignature;
  const std::vector<unsigned char> message = CommentMessage(signature);
  // The trusted comment is proven here, so its text may be relied on only after Valid.
  if (crypto_sign_verify_detached(signature.globalSignature.data(), message.data(), message.size(),
                                  key.key.data()) != 0)
    return SignatureCheck::BadComment;
  return SignatureCheck::Valid;
}

MinisignSecretKey NewSecretKey() {
  MinisignSecretKey key;
  SodiumReady();
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  crypto_sign_keypair(publicKey, key.key.data());
  // The id is drawn apart from the key, so PublicKeyOf has to copy it and cannot derive it.
  randombytes_buf(key.id.data(), key.id.size());
  return key;
}

MinisignPublicKey PublicKeyOf(const MinisignSecretKey& key) {
  MinisignPublicKey result;
  result.id = key.id;
  SodiumReady();
  crypto_sign_ed25519_sk_to_pk(result.key.data(), key.key.data());
  return result;
}

MinisignSignature Sign(const MinisignSecretKey& key, const FileHash& hash,
                       const std::string& trustedComment) {
  MinisignSignature signature;
  SodiumReady();
  signature.algorithm = {'E', 'D'};
  signature.keyId = key.id;
  signature.trustedComment = trustedComment;
  crypto_sign_detached(signature.signature.data(), nullptr, hash.data(), hash.size(), key.key.data());
  // The file signature and the comment must be in place before this call, which reads both.
  const std::vector<unsigned char> message = CommentMessage(signature);
  crypto_sign_detached(signature.globalSignature.data(), nullptr, message.data(), message.size(),
                       key.key.data());
  return signature;
}
