// The readers and writers of minisign's files and of the trusted comment.
#include <gtest/gtest.h>

#include "base/minisign_crypto.h"
#include "base/minisign_format.h"

namespace {

// Reads each comment and, where it is accepted, writes it back, so the reader and the writer are
// held to the same form.
TEST(MinisignFormatTest, TrustedComments) {
  struct Case {
    const char* comment;
    bool valid;
    int64_t timestamp;
    const char* file;
    int64_t expires;  // -1: none
  };
  // Fields are parted by tabs and come in a fixed order, with only "expires" optional; an unknown
  // third field such as "hashed" refuses the whole comment. The timestamp of twenty nines is
  // beyond the int64_t maximum of 9223372036854775807 and must be refused, not wrapped or clamped.
  const Case cases[] = {
      {"timestamp:1700000000\tfile:downloads/rvgame.htm", true, 1700000000, "downloads/rvgame.htm", -1},
      {"timestamp:5\tfile:downloads/a/rvsecsv.htm\texpires:9", true, 5, "downloads/a/rvsecsv.htm", 9},
      {"timestamp:1700000000\tfile:rvgame.htm\thashed", false, 0, "", -1},  // minisign's default
      {"timestamp:1700000000 file:downloads/rvgame.htm", false, 0, "", -1},
      {"timestamp:-1\tfile:x", false, 0, "", -1},
      {"timestamp:\tfile:x", false, 0, "", -1},
      {"timestamp:1\tfile:", false, 0, "", -1},
      {"timestamp:99999999999999999999\tfile:x", false, 0, "", -1},
      {"timestamp:1\tfile:x\texpires:soon", false, 0, "", -1},
      {"file:x\ttimestamp:1", false, 0, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    const auto claim = ParseTrustedComment(c.comment);
    ASSERT_EQ(claim.has_value(), c.valid);
    // Refused rows have no claim to read, so their remaining columns are only fillers.
    if (!claim) continue;
    EXPECT_EQ(claim->timestamp, c.timestamp);
    EXPECT_EQ(claim->file, c.file);
    EXPECT_EQ(claim->expires.value_or(-1), c.expires);
    // The text must come back byte for byte.
    EXPECT_EQ(FormatTrustedComment(*claim), c.comment);
  }
}

TEST(MinisignFormatTest, PublicKeyFilesHoldOneOrMoreKeys) {
  const MinisignPublicKey a = PublicKeyOf(NewSecretKey());
  const MinisignPublicKey b = PublicKeyOf(NewSecretKey());
  std::vector<MinisignPublicKey> keys;
  std::string reason;
  // The "\r\n" put between the two files must not hinder the reading, and the keys must come out
  // in the order of the text.
  ASSERT_TRUE(ParsePublicKeyFile(FormatPublicKeyFile(a) + "\r\n" + FormatPublicKeyFile(b), keys, reason))
      << reason;
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].id, a.id);
  EXPECT_EQ(keys[0].key, a.key);
  EXPECT_EQ(keys[1].key, b.key);
  // minisign's own public key: its id as minisign prints it.
  ASSERT_TRUE(
      ParsePublicKeyFile("untrusted comment: minisign public key A94E208D4F9C2C2D\n"
                         "RWQtLJxPjSBOqZ+YNQO6byBqM3si7TZGBkVqCRPzRN1+sTyr0K8qSEtV\n",
                         keys, reason));
  // The vector still held two keys before this parse. Finding the new id at index 0 shows that a
  // successful read replaces the old keys and does not append to them.
  EXPECT_EQ(KeyIdText(keys[0].id), "A94E208D4F9C2C2D");

  const std::string good = FormatPublicKeyFile(a);
  const std::string line = good.substr(good.find('\n') + 1);
  // In order: no text, a comment without a key, a key line without its comment, an extra line
  // after the key, a key line cut short, and a key of another algorithm.
  for (const std::string& bad : {std::string(), std::string("untrusted comment: nothing\n"), line,
                                 good + "some other line\n", good.substr(0, good.size() - 3) + "\n",
                                 "untrusted comment: x\nRUQ" + line.substr(3)}) {  // algorithm "ED"
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParsePublicKeyFile(bad, keys, reason));
    EXPECT_FALSE(reason.empty());
  }
}

// Takes a signature through its file form and then checks it against a changed text, another key
// and a changed comment, each of which must give its own result.
TEST(MinisignFormatTest, SignatureFilesRoundTripAndDamageIsNamed) {
  const MinisignSecretKey key = NewSecretKey();
  const MinisignSignature made = Sign(key, HashText("text"), "timestamp:1\tfile:f");
  MinisignSignature read;
  std::string reason;
  ASSERT_TRUE(ParseSignatureFile(FormatSignatureFile(made), read, reason)) << reason;
  EXPECT_TRUE(read.Prehashed());
  EXPECT_EQ(read.trustedComment, made.trustedComment);
  EXPECT_EQ(CheckSignature(read, PublicKeyOf(key), HashText("text")), SignatureCheck::Valid);
  EXPECT_EQ(CheckSignature(read, PublicKeyOf(key), HashText("texT")), SignatureCheck::BadSignature);
  EXPECT_EQ(CheckSignature(read, PublicKeyOf(NewSecretKey()), HashText("text")), SignatureCheck::OtherKey);
  // The file's own signature still fits, but the trusted comment is signed too, so one added blank
  // is enough for BadComment. This changes the signature read above, so the checks that need it
  // intact must come before.
  read.trustedComment += " ";
  EXPECT_EQ(CheckSignature(read, PublicKeyOf(key), HashText("text")), SignatureCheck::BadComment);

  const std::string text = FormatSignatureFile(made);
  const size_t second = text.find('\n') + 1;
  // In order: the first line missing, the last line missing, a "=" in place of the second line's
  // first character, and an "x" before the opening comment. The search for the last line starts at
  // size - 2 to step over the final line end.
  for (const std::string& bad : {text.substr(second), text.substr(0, text.rfind('\n', text.size() - 2)),
                                 text.substr(0, second) + "=" + text.substr(second + 1), "x" + text}) {
    EXPECT_FALSE(ParseSignatureFile(bad, read, reason));
    EXPECT_FALSE(reason.empty());
  }
}

// Reads back a secret key of the program's own, then one in minisign's format, and last an
// encrypted one that must be refused.
TEST(MinisignFormatTest, SecretKeysRoundTripAndEncryptedOnesAreRefused) {
  const MinisignSecretKey key = NewSecretKey();
  MinisignSecretKey read;
  std::string reason;
  ASSERT_TRUE(ParseSecretKeyFile(FormatSecretKeyFile(key), read, reason)) << reason;
  EXPECT_EQ(read.id, key.id);
  EXPECT_EQ(read.key, key.key);
  // A key of "minisign -G -W" (no checksum written).
  ASSERT_TRUE(ParseSecretKeyFile(
      "untrusted comment: minisign encrypted secret key\n"
      "RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAALSycT40gTqlkvMEx1henHPoHk65ndu"
      "ep1rc5YY"
      "klpuYHXx8nXNA/"
      "4p+YNQO6byBqM3si7TZGBkVqCRPzRN1+sTyr0K8qSEtVAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n",
      read, reason))
      << reason;
  // This is the id of the public key read in PublicKeyFilesHoldOneOrMoreKeys; the next line checks
  // that deriving the public key carries the id over.
  EXPECT_EQ(KeyIdText(read.id), "A94E208D4F9C2C2D");
  EXPECT_EQ(KeyIdText(PublicKeyOf(read).id), "A94E208D4F9C2C2D");
  // The same key encrypted (kdf "Sc"): refused with the way out.
  EXPECT_FALSE(ParseSecretKeyFile(
      "untrusted comment: minisign encrypted secret key\n"
      "RWRTY0IyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAALSycT40gTqlkvMEx1henHPoHk65ndu"
      "ep1rc5YY"
      "klpuYHXx8nXNA/"
      "4p+YNQO6byBqM3si7TZGBkVqCRPzRN1+sTyr0K8qSEtVAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n",
      read, reason));
  // The reason must name the option that makes an unencrypted key, so that the user knows what to
  // do.
  EXPECT_NE(reason.find("-W"), std::string::npos) << reason;
}

}  // namespace
