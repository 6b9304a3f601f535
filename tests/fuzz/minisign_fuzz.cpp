// The readers of public-key files, ".minisig" files, secret-key files and
// trusted comments on any bytes: what they take in must write out and read
// back as the same, and no signature the fuzzer makes is accepted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/minisign_crypto.h"
#include "base/minisign_format.h"
#include "engine/signature_policy.h"
#include "fuzz_support.h"

// Offers the same input to each of the four readers in turn, whether or not the one before took
// it, then uses it as a signature file. Check aborts the process on a broken property, so later
// lines may rely on earlier checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string reason;

  std::vector<MinisignPublicKey> keys;
  if (ParsePublicKeyFile(text, keys, reason)) {
    // The rewritten files of all keys are joined into one text, so the reader has to take several
    // keys from one file and keep their order.
    std::string again;
    for (const MinisignPublicKey& key : keys) again += FormatPublicKeyFile(key);
    std::vector<MinisignPublicKey> reread;
    fuzz::Check(ParsePublicKeyFile(again, reread, reason) && reread.size() == keys.size(),
                "public keys reread");
    for (size_t i = 0; i < keys.size(); ++i)
      fuzz::Check(reread[i].id == keys[i].id && reread[i].key == keys[i].key, "public key unchanged");
  } else {
    // reason is empty before this first reader runs, so text in it comes from this refusal;
    // further down it may hold an older one.
    fuzz::Check(!reason.empty(), "a refused key file has a reason");
  }

  MinisignSignature signature;
  if (ParseSignatureFile(text, signature, reason)) {
    MinisignSignature reread;
    fuzz::Check(ParseSignatureFile(FormatSignatureFile(signature), reread, reason), "signature reread");
    fuzz::Check(reread.algorithm == signature.algorithm && reread.keyId == signature.keyId &&
                    reread.signature == signature.signature &&
                    reread.globalSignature == signature.globalSignature,
                "signature unchanged");
    fuzz::Check(reread.trustedComment == signature.trustedComment, "trusted comment unchanged");
  }

  MinisignSecretKey secret;
  if (ParseSecretKeyFile(text, secret, reason)) {
    MinisignSecretKey reread;
    fuzz::Check(ParseSecretKeyFile(FormatSecretKeyFile(secret), reread, reason) && reread.key == secret.key &&
                    reread.id == secret.id,
                "secret key reread");
  }

  if (const auto claim = ParseTrustedComment(text)) {
    // The claims are compared field by field; the rewritten comment need not match the input's
    // text.
    const auto again = ParseTrustedComment(FormatTrustedComment(*claim));
    fuzz::Check(again && again->timestamp == claim->timestamp && again->file == claim->file &&
                    again->expires == claim->expires,
                "claim reread");
    fuzz::Check(claim->timestamp >= 0 && !claim->file.empty(), "claim fields");
  }

  // As the ".minisig" of a file, against a key the fuzzer does not hold.
  static const MinisignSecretKey kKey = NewSecretKey();
  // Trusts just the public half of a key made anew in each process, so a saved input meets a
  // different key on each run and must be refused under all of them.
  TrustedKeys trusted;
  trusted.keys.push_back(PublicKeyOf(kKey));
  const std::string file = fuzz::File("rvgame.htm");
  const std::string signatureFile = fuzz::File("rvgame.htm.minisig");
  fuzz::Write(file, "x", 1);
  fuzz::Write(signatureFile, data, size);
  const SignatureVerdict verdict =
      JudgeSignedFile(trusted, SignedRecord(""), "downloads/rvgame.htm", file, signatureFile, 0);
  // Holds for empty input too, which leaves an empty signature file.
  fuzz::Check(!verdict.accepted && !verdict.why.empty(), "no forged signature is accepted");
  return 0;
}
