// The mirror publisher's manifest reader and the rvpublish tool: what a
// manifest may say, what is refused (with the line named), and the tool's
// exit statuses.
#include <sys/stat.h>
#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/binary_patch.h"
#include "base/digest.h"
#include "base/md5.h"
#include "config/global_config.h"
#include "publish/mirror_tree.h"
#include "support/temp_dir.h"
#include "support/test_dirs.h"
#include "support/test_modules.h"
#include "support/test_platform.h"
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

// Over a tree that holds pages of earlier versions, the newest page gets
// patches from the last K of them (3 unless told), each listed in rvsecsv.htm
// with its size and digests, and each turning its version's library into the
// new one.
TEST(RvPublish, PatchesFromTheLastEarlierVersionsTheTreeHolds) {
  using namespace test_modules;
  const char* libraries[] = {kClient2345, kClient2346, kRecordingClient2345, kMarkerClient2347,
                             kClientFallback2345};
  struct Case {
    const char* options;
    int status;
    std::vector<int> from;  // the versions patched from
  };
  const Case cases[] = {
      {"", 0, {13, 12, 11}},   {"--patches 1 ", 0, {13}}, {"--patches 9 ", 0, {13, 12, 11, 10}},
      {"--patches 0 ", 0, {}}, {"--patches -1 ", 2, {}},  {"--patches x ", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TempDir dir;
    for (int version = 10; version <= 14; ++version) {
      WriteFile(dir.file("m.txt"), "game bf2 \"B\" K\nmodule bf2 K C " + std::to_string(version) + " " +
                                       Path(libraries[version - 10]) + "\n");
      const ToolRun run = RunPublish((version == 14 ? std::string(c.options) : "--patches 0 ") +
                                     dir.file("m.txt") + " " + dir.file("tree"));
      ASSERT_EQ(run.status, version == 14 ? c.status : 0) << run.output;
    }
    const std::string tree = dir.file("tree/downloads/bf2/");
    const std::string security = ReadFile(tree + "rvsecsv.htm");
    const std::string newest = ReadFile(Path(kClientFallback2345));
    size_t lines = 0;
    for (size_t at = 0; (at = security.find("<p> rvpatch ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, c.status == 0 ? c.from.size() : 0u) << security;
    if (c.status != 0) continue;
    for (const int from : c.from) {
      const std::string patch = ReadFile(tree + "kc000014-0000" + std::to_string(from) + ".rvpatch");
      const std::string earlier = ReadFile(Path(libraries[from - 10]));
      Md5 md5;
      md5.Update(reinterpret_cast<const unsigned char*>(patch.data()), patch.size());
      EXPECT_NE(
          security.find("<p> rvpatch C K 14 " + std::to_string(from) + " " + std::to_string(patch.size()) +
                        " " + md5.Finish() + " " + FileDigest(Path(libraries[from - 10]), 0) + " " +
                        FileDigest(Path(libraries[from - 10]), 1) + "<br>"),
          std::string::npos)
          << security;
      std::string made;
      EXPECT_TRUE(ApplyBinaryPatch(earlier, patch, newest.size(), made));
      EXPECT_EQ(made, newest);
    }
    EXPECT_FALSE(FileExists(tree + "kc000014-000014.rvpatch"));
  }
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

#ifdef __linux__
// What happens to a served tree's names while the tool writes it, as the
// system reports it: (event, path below the tree).
class TreeWatch {
 public:
  enum Kind { kWritten, kMovedAway, kArrived };

  explicit TreeWatch(const std::string& root) : root_(root), fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    Add(root);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.is_directory()) Add(entry.path().string());
  }
  ~TreeWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TreeWatch(const TreeWatch&) = delete;
  TreeWatch& operator=(const TreeWatch&) = delete;

  std::vector<std::pair<Kind, std::string>> Events() {
    std::vector<std::pair<Kind, std::string>> events;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t count;
    while ((count = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        EXPECT_EQ(event->mask & IN_Q_OVERFLOW, 0u);
        if (event->len == 0 || (event->mask & IN_ISDIR)) continue;
        const Kind kind = (event->mask & IN_MOVED_TO)     ? kArrived
                          : (event->mask & IN_MOVED_FROM) ? kMovedAway
                                                          : kWritten;
        events.emplace_back(kind, directories_[event->wd] + event->name);
      }
    }
    return events;
  }

 private:
  void Add(const std::string& directory) {
    const int wd = inotify_add_watch(
        fd_, directory.c_str(),
        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
    EXPECT_GE(wd, 0) << directory;
    const std::string relative = directory.substr(root_.size());
    directories_[wd] = relative.empty() ? std::string() : relative.substr(1) + "/";
  }

  std::string root_;
  int fd_;
  std::map<int, std::string> directories_;
};

// A tree republished while it is served: no published name ever shows a
// file being written (each is renamed in whole), what an index names is in
// place before the index (builds and pages, then rvsecsv.htm, then
// rvgame.htm), and each signed file's signature follows it with nothing
// written between the two renames.
TEST(RvPublish, ARepublishedTreeShowsOnlyWholeFilesAndIndexesAfterWhatTheyName) {
  TempDir dir;
  const std::string lib = test_modules::Path(test_modules::kClient2345);
  const std::string own = test_platform::LetterText();
  WriteFile(dir.file("manifest.txt"), test_modules::StandardMirrorManifest() + "game bf3 \"Other\" " + own +
                                          "\nmodule bf3 " + own + " C 2345 " + lib + "\nsetup " + own +
                                          " 33 " + lib + "\nsetup-cli L 33 " + lib + "\n");
  ASSERT_EQ(RunPublish("--keygen " + dir.file("keys")).status, 0);
  const std::string publish =
      "--sign " + dir.file("keys/rvsetup.key") + " " + dir.file("manifest.txt") + " " + dir.file("tree");
  const ToolRun first = RunPublish(publish);
  ASSERT_EQ(first.status, 0) << first.output;

  TreeWatch watch(dir.file("tree"));
  const ToolRun again = RunPublish(publish);
  ASSERT_EQ(again.status, 0) << again.output;
  const auto events = watch.Events();

  auto published = [](const std::string& path) { return path.find("/.") == std::string::npos; };
  auto endsWith = [](const std::string& path, const std::string& end) {
    return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  std::vector<std::string> arrivals;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& [kind, path] = events[i];
    if (!published(path)) continue;
    EXPECT_EQ(kind, TreeWatch::kArrived) << path << " was written in place";
    if (kind != TreeWatch::kArrived) continue;
    arrivals.push_back(path);
    if (endsWith(path, "rvsecsv.htm") || endsWith(path, "rvgame.htm")) {
      // Next: its signature's scratch file renamed away, and in as the signature.
      ASSERT_LT(i + 2, events.size()) << path;
      EXPECT_EQ(events[i + 1].first, TreeWatch::kMovedAway) << path << " then " << events[i + 1].second;
      EXPECT_EQ(events[i + 2], std::make_pair(TreeWatch::kArrived, path + ".minisig"))
          << path << " then " << events[i + 2].second;
    }
  }
  // Every file of the tree was replaced, once.
  const std::set<std::string> names(arrivals.begin(), arrivals.end());
  EXPECT_EQ(names.size(), arrivals.size());
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("tree")))
    if (entry.is_regular_file()) {
      ++files;
      const std::string path = entry.path().string().substr(dir.file("tree").size() + 1);
      EXPECT_TRUE(published("/" + path)) << path << " left behind";
      EXPECT_EQ(names.count(path), 1u) << path;
    }
  EXPECT_EQ(files, arrivals.size());

  // The order: builds and pages, then the games' security information, then
  // the global configuration with its signature last of all.
  auto position = [&arrivals](const std::string& path) {
    return static_cast<size_t>(std::find(arrivals.begin(), arrivals.end(), path) - arrivals.begin());
  };
  const size_t global = position("downloads/rvgame.htm");
  ASSERT_EQ(arrivals.size(), global + 2);
  EXPECT_EQ(arrivals.back(), "downloads/rvgame.htm.minisig");
  const size_t firstSecurity =
      std::min(position("downloads/bf2/rvsecsv.htm"), position("downloads/bf3/rvsecsv.htm"));
  for (size_t i = 0; i < arrivals.size(); ++i) {
    const bool security = arrivals[i].find("/rvsecsv.htm") != std::string::npos;
    if (!security && i < global) {
      EXPECT_LT(i, firstSecurity) << arrivals[i] << " after a security information";
    }
  }
  EXPECT_LT(firstSecurity, global);
}
#endif
#endif

}  // namespace
