#include "base/md5.h"

#include "base/digest.h"

#ifdef _WIN32
// bcrypt.h needs the types that windows.h declares first.
#include <windows.h>

#include <bcrypt.h>
#else
#include <openssl/evp.h>
#endif

#ifdef _WIN32

// One CNG hash object; the provider is opened once per computation, which
// costs microseconds against the milliseconds of reading a module file.
struct Md5::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Md5::Md5() : state_(new State) {
  State& s = *state_;
  s.ok = BCryptOpenAlgorithmProvider(&s.algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0 &&
         BCryptCreateHash(s.algorithm, &s.hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

void Md5::Update(const unsigned char* data, size_t size) {
  // BCryptHashData takes at most 4 GiB less one per call.
  while (state_->ok && size > 0) {
    const ULONG piece = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    state_->ok = BCryptHashData(state_->hash, const_cast<PUCHAR>(data), piece, 0) >= 0;
    data += piece;
    size -= piece;
  }
}

std::string Md5::Finish() {
  unsigned char digest[16];
  if (!state_->ok || BCryptFinishHash(state_->hash, digest, sizeof digest, 0) < 0) return std::string();
  state_->ok = false;
  return DigestText(digest);
}

#else

struct Md5::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = false;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : state_(new State) {
  state_->ok = state_->ctx && EVP_DigestInit_ex(state_->ctx, EVP_md5(), nullptr) == 1;
}

void Md5::Update(const unsigned char* data, size_t size) {
  if (state_->ok && size > 0) state_->ok = EVP_DigestUpdate(state_->ctx, data, size) == 1;
}

std::string Md5::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ok || EVP_DigestFinal_ex(state_->ctx, digest, &length) != 1 || length != 16)
    return std::string();
  return DigestText(digest);
}

#endif

Md5::~Md5() = default;
