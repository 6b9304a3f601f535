// Signatures in both directions with Debian's minisign tool: what rvpublish
// signs (with its own key or one of "minisign -G -W") minisign verifies, and
// what minisign signs the program accepts. Skipped where minisign is missing.
#ifndef _WIN32
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/signature_policy.h"
#include "support/temp_dir.h"
#include "support/test_dirs.h"
#include "support/test_modules.h"
#include "support/tool_run.h"

namespace {

// "command -v" is a shell built-in that exits with 0 only when the name can be run, so minisign
// itself is not started.
bool HaveMinisign() { return RunTool("command -v minisign").status == 0; }

std::string Publish() { return rvtest::BinaryDir() + "/rvpublish"; }

TrustedKeys KeysOf(const std::string& publicKeyFile) {
  TrustedKeys trusted;
  std::string reason;
  // A check that ends the function cannot be used here because it returns a value; a bad key file
  // is recorded as a failure and the caller goes on.
  EXPECT_TRUE(ParsePublicKeyFile(ReadFile(publicKeyFile), trusted.keys, reason)) << reason;
  return trusted;
}

class MinisignToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the test's body from running.
    if (!HaveMinisign()) GTEST_SKIP() << "minisign is not installed";
    WriteFile(dir.file("manifest.txt"), test_modules::StandardMirrorManifest());
  }
  TempDir dir;
};

TEST_F(MinisignToolTest, MinisignVerifiesWhatRvpublishSigns) {
  // With a key of minisign's and with one of rvpublish's own.
  ASSERT_EQ(RunTool("minisign -G -W -p " + dir.file("m.pub") + " -s " + dir.file("m.key")).status, 0);
  ASSERT_EQ(RunTool(Publish() + " --keygen " + dir.file("own")).status, 0);
  // Paths without their suffix, since ".key" is added for signing and ".pub" for verifying. The
  // second is where --keygen puts its pair inside the directory "own".
  for (const std::string name : {"m", "own/rvsetup"}) {
    SCOPED_TRACE(name);
    const std::string out = dir.file(name == "m" ? "out-m" : "out-own");
    const ToolRun publish = RunTool(Publish() + " --sign " + dir.file(name + ".key") + " --expires-days 30 " +
                                    dir.file("manifest.txt") + " " + out);
    ASSERT_EQ(publish.status, 0) << publish.output;
    for (const std::string path : {"downloads/rvgame.htm", "downloads/bf2/rvsecsv.htm"}) {
      // No signature is named, so minisign takes the one beside the file, with ".minisig" added to
      // its name.
      const ToolRun verify = RunTool("minisign -V -p " + dir.file(name + ".pub") + " -m " + out + "/" + path);
      EXPECT_EQ(verify.status, 0) << verify.output;
      // minisign prints the trusted comment once it verifies. It must name the path within the
      // tree, not the local one, and carry the expiry asked for with --expires-days.
      EXPECT_NE(verify.output.find("\tfile:" + path + "\texpires:"), std::string::npos) << verify.output;
    }
  }
}

TEST_F(MinisignToolTest, TheProgramAcceptsWhatMinisignSigns) {
  ASSERT_EQ(RunTool("minisign -G -W -p " + dir.file("m.pub") + " -s " + dir.file("m.key")).status, 0);
  const std::string file = dir.file("rvgame.htm");
  WriteFile(file, "# Latest versions of rvsetup\n");
  // The comment is given because minisign's default one has a form that ParseTrustedComment
  // refuses. The doubled backslash leaves "\t" for the shell's printf, which turns it into the tab
  // between the fields.
  const ToolRun sign = RunTool("minisign -S -s " + dir.file("m.key") + " -m " + file +
                               " -t \"$(printf 'timestamp:1700000000\\tfile:downloads/rvgame.htm')\"");
  ASSERT_EQ(sign.status, 0) << sign.output;
  // The name judged is the published path, matching the comment's "file:" field, while the file
  // itself lies elsewhere. The time passed in is one second after the timestamp, so the result
  // does not depend on the clock.
  const SignatureVerdict verdict =
      JudgeSignedFile(KeysOf(dir.file("m.pub")), SignedRecord(""), "downloads/rvgame.htm", file,
                      file + ".minisig", 1700000001);
  EXPECT_TRUE(verdict.accepted) << verdict.why;
  EXPECT_EQ(verdict.claim.timestamp, 1700000000);

  // minisign's legacy form ("-l"): refused.
  ASSERT_EQ(RunTool("minisign -S -l -s " + dir.file("m.key") + " -m " + file +
                    " -t \"$(printf 'timestamp:1700000000\\tfile:downloads/rvgame.htm')\"")
                .status,
            0);
  // File, key, comment and time are as in the accepted case above, so only the form of the
  // signature can cause the refusal.
  const SignatureVerdict legacy =
      JudgeSignedFile(KeysOf(dir.file("m.pub")), SignedRecord(""), "downloads/rvgame.htm", file,
                      file + ".minisig", 1700000001);
  EXPECT_FALSE(legacy.accepted);
  EXPECT_NE(legacy.why.find("legacy"), std::string::npos) << legacy.why;
}

}  // namespace
#endif
