/*
 * Makes and reads the publisher's key pair and writes files of the mirror tree with minisign
 * signatures beside them. Both signing paths meet in SignatureText, which turns a server path, a
 * content hash and the signing settings into the text of the ".minisig"; one path hashes content
 * still in memory, the other a file already on disk. Failures come back as false with a reason.
 */
#include "publish/mirror_signing.h"

#include <filesystem>

#include "base/bounded_read.h"
#include "base/file_replace.h"
#include "base/minisign_crypto.h"
#include "base/timing.h"

namespace fs = std::filesystem;

bool WriteKeyPair(const std::string& directory, std::string& reason) {
  const fs::path dir(directory);
  std::error_code ec;
  // A directory made here is its owner's alone (0700); one that exists is
  // left as its owner set it, the key in it being private anyway.
  if (!fs::is_directory(dir, ec)) {
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    // The tests and calls above may have left an error in ec. It can be dropped, because
    // create_directory fails by itself when the parent is missing.
    ec.clear();
    // create_directory returns true only when it made the directory, so one that another process
    // made in the meantime keeps its permissions.
    if (fs::create_directory(dir, ec))
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec || !fs::is_directory(dir)) {
      reason = "cannot make the directory " + directory + " for its owner alone" +
               (ec ? ": " + ec.message() : std::string());
      return false;
    }
  }
  const std::string secretFile = (dir / "rvsetup.key").string();
  if (fs::exists(secretFile, ec)) {
    reason = secretFile + " exists already; remove it first to make a new key";
    return false;
  }
  if (!SodiumReady()) {
    reason = "libsodium cannot be used";
    return false;
  }
  const MinisignSecretKey key = NewSecretKey();
  std::string why;
  if (!WritePrivateFile(secretFile, FormatSecretKeyFile(key), why)) {
    reason = "cannot write " + secretFile + ": " + why;
    return false;
  }
  const std::string publicFile = (dir / "rvsetup.pub").string();
  if (!ReplaceFileContent(publicFile, FormatPublicKeyFile(PublicKeyOf(key)), why)) {
    reason = "cannot write " + publicFile + ": " + why;
    return false;
  }
  return true;
}

bool ReadSigningKey(const std::string& path, MinisignSecretKey& key, std::string& reason) {
  std::string text;
  if (ReadFileWithin(path, 16 * 1024, text) != BoundedRead::Ok) {
    reason = "cannot read the secret key " + path;
    return false;
  }
  if (!ParseSecretKeyFile(text, key, reason)) {
    reason = path + ": " + reason;
    return false;
  }
  return true;
}

namespace {

// The text of serverPath's ".minisig" for content of the given hash.
std::string SignatureText(const std::string& serverPath, const FileHash& hash, const MirrorSigning& signing) {
  SignedFileClaim claim;
  // With timestamp 0 the clock is read for each file, so separate calls may give different stamps;
  // a caller that wants one stamp for a whole tree sets it beforehand, as PublishMirror does.
  claim.timestamp = signing.timestamp != 0 ? signing.timestamp : UnixNow();
  claim.file = serverPath;
  // Counted from the stamp, not from now: stamp 1700000000 with 86400 valid seconds expires at
  // 1700086400.
  if (signing.validSeconds) claim.expires = claim.timestamp + *signing.validSeconds;
  return FormatSignatureFile(Sign(signing.key, hash, FormatTrustedComment(claim)));
}

}  // namespace

bool WriteSignedTreeFile(const std::string& root, const std::string& serverPath, const std::string& content,
                         const MirrorSigning* signing, std::string& reason) {
  // serverPath has to be relative, since joining an absolute path would discard root.
  const fs::path target = fs::path(root) / serverPath;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  std::string why;
  const bool written = signing ? ReplaceFilePair(target.string(), content, target.string() + ".minisig",
                                                 SignatureText(serverPath, HashText(content), *signing), why)
                               : ReplaceFileContent(target.string(), content, why);
  if (!written) reason = "cannot write " + (signing ? why : target.string() + ": " + why);
  return written;
}

// Hashes the file as it lies on disk and replaces just its signature, so the file must hold its
// final content before the call.
bool SignTreeFile(const std::string& root, const std::string& serverPath, const MirrorSigning& signing,
                  std::string& reason) {
  const std::string file = (fs::path(root) / serverPath).string();
  FileHash hash;
  if (!HashFile(file, hash)) {
    reason = "cannot read " + file + " to sign it";
    return false;
  }
  std::string why;
  if (!ReplaceFileContent(file + ".minisig", SignatureText(serverPath, hash, signing), why)) {
    reason = "cannot write " + file + ".minisig: " + why;
    return false;
  }
  return true;
}
