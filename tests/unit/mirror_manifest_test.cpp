// The mirror publisher's manifest reader and the rvpublish tool: what a
// manifest may say, what is refused (with the line named), and the tool's
// exit statuses.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/digest.h"
#include "config/global_config.h"
#include "publish/mirror_tree.h"
#include "support/temp_dir.h"
#include "support/test_dirs.h"
#include "support/test_modules.h"
#include "support/tool_run.h"

namespace {

struct ManifestCase {
  const char* name;
  std::string text;
  bool ok;
  const char* reasonPart;  // for refusals: a part of the reason
};

TEST(MirrorManifest, LinesAreReadOrRefusedWithTheirLineNumber) {
  const std::string lib = test_modules::Path(test_modules::kClient2345);
  const ManifestCase cases[] = {
      {"comments and blank lines", "# a mirror\n\n   \ngame bf2 \"Battlefield 2\" K\n", true, ""},
      {"all line kinds",
       "game bf2 \"Battlefield 2\" K L\nhint K bf2 \"$HOME/bf2\"\nmodule bf2 K C 2345 " + lib +
           "\nunsupported bf2 L S 7\nsetup K 33 " + lib + "\neula 0123\ncompression gzip\n",
       true, ""},
      {"unknown keyword", "game bf2 \"B\" K\nmirror everything\n", false, ":2: not understood"},
      {"game without a name", "game bf2\n", false, ":1: not understood"},
      {"hint for an unknown game", "hint K bf2 \"/x\"\n", false, ":1: not understood"},
      {"hint with a long letter", "game bf2 \"B\" K\nhint KK bf2 \"/x\"\n", false, ":2:"},
      {"module with a bad kind", "module bf2 K X 1 " + lib + "\n", false, ":1:"},
      {"module with a bad version", "module bf2 K C twelve " + lib + "\n", false, ":1:"},
      {"module without its library", "module bf2 K C 12\n", false, ":1:"},
      {"setup with a bad version", "setup K 3.3 " + lib + "\n", false, ":1:"},
      {"both builds of a letter", "setup K 33 " + lib + "\nsetup-cli K 33 " + lib + "\n", true, ""},
      {"console-only build alone", "setup-cli L 7 " + lib + "\n", true, ""},
      {"builds of a letter at two versions", "setup-cli K 33 " + lib + "\nsetup K 34 " + lib + "\n", false,
       ":2: not understood"},
      {"the same build twice", "setup K 33 " + lib + "\nsetup K 33 " + lib + "\n", false, ":2:"},
      {"console-only build without its file", "setup-cli K 33\n", false, ":1:"},
      {"unknown compression", "compression bzip2\n", false, ":1:"},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.file("manifest.txt"), c.text);
    MirrorManifest manifest;
    std::string reason;
    EXPECT_EQ(ReadMirrorManifest(dir.file("manifest.txt"), manifest, reason), c.ok) << reason;
    if (!c.ok) {
      EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    }
  }
}

// Paths of the manifest follow the Linux rules of the publisher's operators.
#ifndef _WIN32
TEST(MirrorManifest, RelativeFilesAreTakenFromTheManifestsDirectory) {
  TempDir dir;
  WriteFile(dir.file("manifest.txt"), "module bf2 K C 12 libs/rvcl.so\nsetup K 33 /abs/rvsetup\n");
  MirrorManifest manifest;
  std::string reason;
  ASSERT_TRUE(ReadMirrorManifest(dir.file("manifest.txt"), manifest, reason)) << reason;
  ASSERT_EQ(manifest.modules.size(), 1u);
  EXPECT_EQ(manifest.modules[0].library, dir.file("libs/rvcl.so"));
  ASSERT_EQ(manifest.setups.size(), 1u);
  EXPECT_EQ(manifest.setups[0].program, "/abs/rvsetup");
}
#endif

TEST(MirrorManifest, PublishingFailsOnAMissingLibraryAndSaysWhich) {
  TempDir dir;
  WriteFile(dir.file("manifest.txt"), "game bf2 \"B\" K\nmodule bf2 K C 12 missing.so\n");
  MirrorManifest manifest;
  std::string reason;
  ASSERT_TRUE(ReadMirrorManifest(dir.file("manifest.txt"), manifest, reason)) << reason;
  EXPECT_FALSE(PublishMirror(manifest, dir.file("tree"), reason));
  EXPECT_NE(reason.find("missing.so"), std::string::npos) << reason;
}

// The window program and the console-only one of a letter: each build in its
// own folder, one version line and both digests in the global configuration,
// which a program of that letter then accepts.
TEST(MirrorManifest, BothBuildsOfALetterArePublishedWithTheirDigests) {
  TempDir dir;
  WriteFile(dir.file("window.run"), "window build");
  WriteFile(dir.file("console.run"), "console-only build");
  WriteFile(dir.file("manifest.txt"),
            "setup K 33 window.run\nsetup-cli K 33 console.run\nsetup-cli L 33 console.run\n");
  MirrorManifest manifest;
  std::string reason;
  ASSERT_TRUE(ReadMirrorManifest(dir.file("manifest.txt"), manifest, reason)) << reason;
  ASSERT_TRUE(PublishMirror(manifest, dir.file("tree"), reason)) << reason;
  EXPECT_TRUE(FileExists(dir.file("tree/downloads/K/gui/rvsetup_33.zip")));
  EXPECT_TRUE(FileExists(dir.file("tree/downloads/K/cli/rvsetup_33.zip")));
  EXPECT_TRUE(FileExists(dir.file("tree/downloads/L/cli/rvsetup_33.zip")));
  EXPECT_FALSE(FileExists(dir.file("tree/downloads/L/gui")));

  const std::string window = FileDigest(dir.file("window.run"), 0);
  const std::string console = FileDigest(dir.file("console.run"), 0);
  EXPECT_EQ(ReadFile(dir.file("tree/downloads/rvgame.htm")),
            "# Latest versions of rvsetup\n"
            "<p> rvsetup_ver K 33\n<p> rvsetup_md5 K " +
                window + "\n<p> rvsetup_md5 K " + console + "\n<p> rvsetup_cli_md5 K " + console +
                "\n"
                "<p> rvsetup_ver L 33\n<p> rvsetup_md5 L " +
                console + "\n<p> rvsetup_cli_md5 L " + console + "\n");
  GlobalConfig config('K', OsIdentity{}, "");
  std::string errorText;
  ASSERT_EQ(config.Load(dir.file("tree/downloads/rvgame.htm"), errorText), 0) << errorText;
  EXPECT_EQ(config.latestSetupVersion, 33);
  // Each kind of program starts only a build of its own kind.
  EXPECT_TRUE(config.AcceptsSetupDigest(window, SetupKind::kWindow));
  EXPECT_FALSE(config.AcceptsSetupDigest(console, SetupKind::kWindow));
  EXPECT_TRUE(config.AcceptsSetupDigest(console, SetupKind::kConsoleOnly));
  EXPECT_FALSE(config.AcceptsSetupDigest(window, SetupKind::kConsoleOnly));
}

// The tool rvpublish is built on Linux only, where mirror operators run it.
#ifndef _WIN32
// rvpublish as a user runs it.
ToolRun RunPublish(const std::string& arguments) {
  return RunTool(rvtest::BinaryDir() + "/rvpublish " + arguments);
}

TEST(RvPublish, ExitStatusesAndTheTreeItWrites) {
  TempDir dir;
  WriteFile(dir.file("good.txt"), test_modules::StandardMirrorManifest());
  WriteFile(dir.file("bad.txt"), "game bf2 \"B\" K\nfrobnicate\n");

  const ToolRun help = RunPublish("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("usage: rvpublish"), std::string::npos);
  EXPECT_EQ(RunPublish("").status, 2);
  EXPECT_EQ(RunPublish("a b c").status, 2);

  const ToolRun bad = RunPublish(dir.file("bad.txt") + " " + dir.file("tree"));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("bad.txt:2: not understood: frobnicate"), std::string::npos) << bad.output;
  EXPECT_FALSE(FileExists(dir.file("tree/downloads/rvgame.htm")));

  const ToolRun good = RunPublish(dir.file("good.txt") + " " + dir.file("tree"));
  EXPECT_EQ(good.status, 0) << good.output;
  EXPECT_TRUE(FileExists(dir.file("tree/downloads/rvgame.htm")));
  EXPECT_TRUE(FileExists(dir.file("tree/downloads/bf2/rvsecsv.htm")));
  EXPECT_TRUE(FileExists(dir.file("tree/downloads/bf2/kc002345.htm")));
}

// The secret key is its owner's alone whatever the umask: made 0600 (never
// wider, not even for a moment, as a scratch file renamed into place) in a
// directory made 0700; an existing key is never replaced, and a directory
// that was there keeps the mode its owner gave it.
TEST(RvPublish, TheSecretKeyIsItsOwnersAloneWhateverTheUmask) {
  TempDir dir;
  auto modeOf = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
  };
  struct Case {
    const char* umask;
    std::string keys;
    bool existing;  // the directory is there before
  };
  const Case cases[] = {
      {"022", dir.file("a/keys"), false}, {"000", dir.file("b/keys"), false}, {"000", dir.file("c"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    if (c.existing) {
      std::filesystem::create_directories(c.keys);
      chmod(c.keys.c_str(), 0755);
    }
    const ToolRun keygen = RunTool("umask " + std::string(c.umask) + " && " + rvtest::BinaryDir() +
                                   "/rvpublish --keygen " + c.keys);
    ASSERT_EQ(keygen.status, 0) << keygen.output;
    EXPECT_EQ(modeOf(c.keys + "/rvsetup.key"), 0600);
    EXPECT_EQ(modeOf(c.keys), c.existing ? 0755 : 0700);
    EXPECT_TRUE(FileExists(c.keys + "/rvsetup.pub"));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(c.keys)) ++entries;
    EXPECT_EQ(entries, 2u);  // no scratch file left
    const std::string key = ReadFile(c.keys + "/rvsetup.key");
    EXPECT_EQ(RunPublish("--keygen " + c.keys).status, 1);
    EXPECT_EQ(ReadFile(c.keys + "/rvsetup.key"), key);
  }
}
#endif

}  // namespace
