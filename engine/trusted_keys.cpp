/*
 * Gathers public keys into one TrustedKeys from the built-in text, then the fixed file name, then
 * the file the environment names. A damaged or unreadable source adds no keys but does not stop
 * the later ones; its text goes into problem, where the first one stays.
 */
#include "engine/trusted_keys.h"

#include <cstdlib>

#include "base/bounded_read.h"
#include "base/process.h"
#include "builtin_trusted_keys.h"  // generated: kBuiltinTrustedKeys

namespace {

void AddKeys(const std::string& text, const std::string& source, TrustedKeys& trusted) {
  // Parsed into a local list first, so a text that fails halfway adds none of its keys.
  std::vector<MinisignPublicKey> keys;
  std::string reason;
  if (!ParsePublicKeyFile(text, keys, reason)) {
    if (trusted.problem.empty())
      trusted.problem = "the trusted key file \"" + source + "\" is damaged: " + reason;
    return;
  }
  trusted.keys.insert(trusted.keys.end(), keys.begin(), keys.end());
}

// A key file; a missing one is no problem unless it was named explicitly.
void AddKeyFile(const std::string& path, bool required, TrustedKeys& trusted) {
  std::string text;
  switch (ReadFileWithin(path, kMaxKeyFileBytes, text)) {
    case BoundedRead::Ok:
      AddKeys(text, path, trusted);
      return;
    case BoundedRead::Missing:
      if (required && trusted.problem.empty())
        trusted.problem = "the trusted key file \"" + path + "\" does not exist";
      return;
    case BoundedRead::TooLarge:
    case BoundedRead::Failed:
      if (trusted.problem.empty()) trusted.problem = "the trusted key file \"" + path + "\" cannot be read";
      return;
  }
}

}  // namespace

// The pointer goes into the keys vector, so it holds only while this object lives and its keys are
// unchanged. For a repeated id the earliest loaded key wins.
const MinisignPublicKey* TrustedKeys::Find(const MinisignKeyId& id) const {
  for (const MinisignPublicKey& key : keys)
    if (key.id == id) return &key;
  return nullptr;
}

TrustedKeys LoadTrustedKeys() {
  TrustedKeys trusted;
  if (kBuiltinTrustedKeys[0] != '\0') AddKeys(kBuiltinTrustedKeys, "built into the program", trusted);
  AddKeyFile(kTrustedKeysFileName, false, trusted);
  if (std::string named; ReadEnvironmentValue(kTrustedKeysVariable, named) && !named.empty())
    AddKeyFile(named, true, trusted);
  return trusted;
}
