/*
 * Decides whether a downloaded file may be used, by a chain of checks that stops at the first
 * failure and returns its reason. The signature is proved against the file first; only then are
 * the path and times in its trusted comment compared with what the caller expects. The record is
 * only read here: the caller must note the accepted time stamp itself.
 */
#include "engine/signature_policy.h"

#include <ctime>

#include "base/bounded_read.h"
#include "base/bounds.h"
#include "base/minisign_crypto.h"

namespace {

SignatureVerdict Refused(std::string why) {
  SignatureVerdict verdict;
  verdict.why = std::move(why);
  return verdict;
}

// The caller fetches the pair again on this verdict, so it is kept for failures that a fresh copy
// may cure.
SignatureVerdict Torn(std::string why) {
  SignatureVerdict verdict = Refused(std::move(why));
  verdict.torn = true;
  return verdict;
}

std::string WhenText(int64_t seconds) { return std::to_string(seconds) + " (" + UtcText(seconds) + ")"; }

}  // namespace

std::string UtcText(int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm parts{};
#ifdef _WIN32
  if (gmtime_s(&parts, &time) != 0) return "?";
#else
  if (!gmtime_r(&time, &parts)) return "?";
#endif
  char text[32];
  // A result of 0 means the text did not fit and the buffer is unspecified, so it must not be
  // returned.
  if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) return "?";
  return text;
}

SignatureVerdict JudgeSignedFile(const TrustedKeys& trusted, const SignedRecord& record,
                                 const std::string& serverPath, const std::string& file,
                                 const std::string& signatureFile, int64_t now, int64_t signedAtLeast) {
  if (!trusted.problem.empty()) return Refused(trusted.problem);

  std::string text;
  if (ReadFileWithin(signatureFile, GetBounds().signatureBytes, text) != BoundedRead::Ok)
    return Refused("its signature could not be read");
  MinisignSignature signature;
  std::string reason;
  if (!ParseSignatureFile(text, signature, reason)) return Torn("its signature is damaged (" + reason + ")");
  if (!signature.Prehashed())
    return Refused("it is signed in the legacy \"Ed\" form, which this program does not accept");
  // The key id is still unproven here; it only selects which trusted key the check below uses.
  const MinisignPublicKey* key = trusted.Find(signature.keyId);
  if (!key)
    return Refused("it is signed by the key " + KeyIdText(signature.keyId) + ", which is not trusted");

  FileHash hash;
  if (!HashFile(file, hash)) return Refused("it could not be read back");
  switch (CheckSignature(signature, *key, hash)) {
    case SignatureCheck::Valid:
      break;
    case SignatureCheck::BadSignature:
      return Torn("its content does not match its signature");
    case SignatureCheck::BadComment:
      return Refused("the trusted comment of its signature does not match the signature");
    case SignatureCheck::LegacyForm:
    case SignatureCheck::OtherKey:
    case SignatureCheck::Unavailable:
      return Refused("its signature could not be checked");
  }

  // Parsed only after the check above, which covers the comment too; before that its path and
  // times could not be relied on.
  const auto claim = ParseTrustedComment(signature.trustedComment);
  if (!claim) return Refused("the trusted comment of its signature does not name a time stamp and a file");
  // Without this, a file validly signed for one path would be accepted in place of another.
  if (claim->file != serverPath)
    return Refused("it is signed as \"" + claim->file + "\", not as \"" + serverPath + "\"");
  // Kept per key and path. An equal time passes, so the same copy can be fetched again: with 1000
  // recorded, 1000 is accepted and 999 refused. With no record the test is skipped.
  if (const auto newest = record.Newest(KeyIdText(key->id), serverPath); newest && claim->timestamp < *newest)
    return Refused("it was signed at " + WhenText(claim->timestamp) +
                   ", earlier than the copy accepted before, signed at " + WhenText(*newest));
  if (claim->timestamp < signedAtLeast)
    return Refused("it was signed at " + WhenText(claim->timestamp) +
                   ", earlier than the global configuration says it was published, at " +
                   WhenText(signedAtLeast));
  // The expiry second itself counts as expired; a claim without one never expires.
  if (claim->expires && now >= *claim->expires) return Refused("it expired at " + WhenText(*claim->expires));

  SignatureVerdict verdict;
  verdict.accepted = true;
  verdict.claim = *claim;
  verdict.keyId = KeyIdText(key->id);
  return verdict;
}
