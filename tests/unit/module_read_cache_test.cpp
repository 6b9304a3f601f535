// Remembered module reads: the file format, and the reader that takes
// unchanged module files from it instead of loading and digesting them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/digest.h"
#include "base/file_identity.h"
#include "base/scratch_file.h"
#include "config/global_config.h"
#include "config/module_reading.h"
#include "config/module_reads_file.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"
#include "support/update_server.h"

namespace fs = std::filesystem;
namespace mods = test_modules;

namespace {

// Both digests are 32 upper-case hex digits, the form the parser takes; the lower-case one and the
// three-digit one in the cases further down make it drop their line.
const std::string kDigestA = "0123456789ABCDEF0123456789ABCDEF";
const std::string kDigestB = "FEDCBA9876543210FEDCBA9876543210";

// Size, version and digests are the caller's, the other identity fields are fixed. A line of the
// file holds the five numbers of the key in this order, then the version, the two digests and the
// path, as the good line of the parser test shows.
RememberedRead Read(int64_t size, int32_t version, std::string whole, std::string tail) {
  RememberedRead r;
  r.key = FileIdentity{2049, 131077, size, 1700000000123456789, 1700000001987654321};
  r.version = version;
  r.whole = std::move(whole);
  r.tail = std::move(tail);
  return r;
}

TEST(RememberedReadsFile, WritesAndReadsBack) {
  RememberedReads reads;
  reads["/games/bf2/rv/rvcl.so"] = Read(16432, 2345, kDigestA, kDigestB);
  // Blanks in a path must survive the round trip; the path is the last field of a line, after the
  // numbers and digests.
  reads["/games/with blanks/rv/rvag.so"] = Read(60, -1, kDigestB, kDigestA);  // no valid module
  // The size decides which digests exist: one byte leaves no tail digest and an empty file has
  // neither. These empty strings must come back empty, while a line of size 0 that carries digests
  // is refused below.
  reads["/games/one byte/rv/rvsv.so"] = Read(1, -1, kDigestA, "");
  reads["/games/empty/rv/rvags.so"] = Read(0, -1, "", "");
  EXPECT_EQ(ParseRememberedReads(FormatRememberedReads(reads)), reads);

  TempDir dir;
  ASSERT_TRUE(SaveRememberedReads(dir.file("reads.dat"), reads));
  EXPECT_EQ(LoadRememberedReads(dir.file("reads.dat")), reads);
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "reads.dat");  // nothing left beside it
}

TEST(RememberedReadsFile, SkipsWhatItDidNotWrite) {
  const std::string header = std::string(kRememberedReadsHeader) + "\n";
  const std::string good = "2049 131077 16432 1700000000123456789 1700000001987654321 2345 " + kDigestA +
                           " " + kDigestB + " /g/rv/rvcl.so\n";
  struct Case {
    const char* name;
    std::string text;
    size_t entries;
  };
  // A wrong first line costs the whole text, a bad line only itself: the last case keeps the good
  // line and /q around the junk, so 2. The version 99999999999 is refused because it does not fit
  // an int32_t, whose largest value is 2147483647. The garbage is given a length of 7 because its
  // zero bytes would otherwise end the string early.
  const Case cases[] = {
      {"good line", header + good, 1},
      {"CR LF line ends", header.substr(0, header.size() - 1) + "\r\n" + good, 1},
      {"no first line", good, 0},
      {"another first line", "rvsetup module reads 2\n" + good, 0},
      {"binary garbage", std::string("\x7f\x45\x4c\x46\0\0\x01", 7) + good, 0},
      {"empty text", "", 0},
      {"a field missing", header + "2049 131077 16432 17 17 2345 " + kDigestA + " /g/rv/rvcl.so\n", 0},
      {"no path", header + "2049 131077 16432 17 17 2345 " + kDigestA + " " + kDigestB + "\n", 0},
      {"lower-case digest", header + "1 2 3 4 5 6 0123456789abcdef0123456789abcdef " + kDigestB + " /p\n", 0},
      {"short digest", header + "1 2 3 4 5 6 ABC " + kDigestB + " /p\n", 0},
      {"number with letters", header + "1 2x 3 4 5 6 " + kDigestA + " " + kDigestB + " /p\n", 0},
      {"number too large", header + "1 2 3 4 5 99999999999 " + kDigestA + " " + kDigestB + " /p\n", 0},
      {"negative size", header + "1 2 -3 4 5 6 " + kDigestA + " " + kDigestB + " /p\n", 0},
      {"digests that do not fit the size", header + "1 2 0 4 5 6 " + kDigestA + " " + kDigestB + " /p\n", 0},
      {"bad line among good ones",
       header + good + "junk\n" + "1 2 3 4 5 6 " + kDigestA + " " + kDigestB + " /q\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseRememberedReads(c.text).size(), c.entries);
  }

  TempDir dir;
  // The filler alone is as long as the limit, so header and good line push the file over it. The
  // load must then give nothing at all, not even the valid entry at the front.
  WriteFile(dir.file("big"), header + good + std::string(kMaxRememberedReadsBytes, '#'));
  EXPECT_TRUE(LoadRememberedReads(dir.file("big")).empty());
  EXPECT_TRUE(LoadRememberedReads(dir.file("missing")).empty());
}

TEST(RememberedReadsFile, StaysWithinItsBounds) {
  RememberedReads reads;
  // Five entries more than the cap go in, and exactly the cap must come back, so the writer has to
  // leave the surplus out.
  for (size_t i = 0; i < kMaxRememberedReads + 5; ++i)
    reads["/games/" + std::to_string(i) + "/rv/rvcl.so"] = Read(16432, 2345, kDigestA, kDigestB);
  // A line end inside a path would split the entry over two lines of the file, so such an entry
  // must not be written.
  reads["/games/line\nend/rv/rvcl.so"] = Read(16432, 2345, kDigestA, kDigestB);
  const std::string text = FormatRememberedReads(reads);
  EXPECT_LE(text.size(), kMaxRememberedReadsBytes);
  const RememberedReads back = ParseRememberedReads(text);
  EXPECT_EQ(back.size(), kMaxRememberedReads);
  EXPECT_EQ(back.count("/games/line\nend/rv/rvcl.so"), 0u);
}

// A game directory with the recording modules, a private cache file and a
// log of every entry-point call.
struct RecordingGame {
  // The order of the members matters: cache, log and game take their paths from dir, so it has to
  // be constructed before them, and being first it is also destroyed last.
  TempDir dir;
  EnvOverride cache{"RVSETUP_MODULE_CACHE", dir.file("data/rvmodules.dat")};
  EnvOverride log{"RVTEST_MODULE_LOG", dir.file("calls.log")};
  ConfiguredGame game{"bf2", dir.file("game/")};
  GlobalConfig config;

  // The five files hold three distinct modules (the server's client and
  // agent are copies of the game's): a read asks each distinct one once.
  static constexpr int kAsked = 3;

  RecordingGame() {
    fs::create_directories(dir.file("data"));
    mods::InstallGameModules(dir.file("game"), mods::kRecordingClient2345, mods::kRecordingAgent12,
                             mods::kRecordingServer3001);
  }
  std::string Module(const std::string& name) const {
    return dir.file("game/rv/" + name + "." + mods::kSystemLibraryExtension);
  }
  // The entry-point calls since the last look.
  int Calls() {
    // The log holds one line for each call, so counting line ends counts calls, and no log file
    // means none were made. Removing the file afterwards starts the next count at zero.
    const std::string log = FileExists(dir.file("calls.log")) ? ReadFile(dir.file("calls.log")) : "";
    const int calls = static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    fs::remove(dir.file("calls.log"));
    return calls;
  }
};

// Files count as settled at once, so tests need not wait for them to age.
Timing SettledAtOnce() {
  Timing timing;
  timing.moduleSettleTime = Timing::ms(0);
  return timing;
}

// Waits (without sleeping) until the clock that stamps files has moved on,
// so that a change of the file now gets a change time of its own.
void ChangeUntilTimeDiffers(const std::string& file, const std::function<void()>& change) {
  FileIdentity before;
  ASSERT_TRUE(ReadFileIdentity(file, before));
  FileIdentity after;
  // Two changes within one tick of the file clock get the same change time, which would leave the
  // second one invisible to the reader. The change may therefore run several times and must give
  // the same file each time.
  do {
    change();
    ASSERT_TRUE(ReadFileIdentity(file, after));
  } while (after.changedNs == before.changedNs);
}

TEST(RememberedModuleReads, UnchangedFilesAreNotLoadedAgain) {
  ScopedTiming settled(SettledAtOnce());
  RecordingGame t;
  t.game.ReadInstalledVersions(t.config);
  EXPECT_EQ(t.Calls(), RecordingGame::kAsked);
  // Only the ModuleVersion part is copied, before the game is replaced by a fresh object. The
  // fresh one knows nothing of the first read, so what it reports without a call must come from
  // the cache file.
  const ModuleVersion first = t.game;
  t.game = ConfiguredGame("bf2", t.dir.file("game/"));
  t.game.ReadInstalledVersions(t.config);
  EXPECT_EQ(t.Calls(), 0);
  EXPECT_EQ(t.game.clientVersion, 2345);
  EXPECT_EQ(t.game.serverVersion, 3001);
  EXPECT_EQ(t.game.serverAgentVersion, 12);
  EXPECT_EQ(t.game.clientDigest, first.clientDigest);
  EXPECT_EQ(t.game.serverAgentTailDigest, first.serverAgentTailDigest);
  // Comparing with the installed module's source file shows that the remembered digest is the true
  // one and not merely the same as before.
  EXPECT_EQ(t.game.clientDigest, FileDigest(mods::Path(mods::kRecordingClient2345), 0));
}

TEST(RememberedModuleReads, ChangedFilesAreReadAgain) {
  struct Case {
    const char* name;
    std::function<void(RecordingGame&)> change;
    // The version expected after the change; -1 means that no valid module is left, and then no
    // call is expected either.
    int32_t clientVersion;
    bool clientDigests;  // the client file still has digests
  };
  const Case cases[] = {
      {"replaced by rename",
       [](RecordingGame& t) {
         mods::InstallTestModule(mods::kRecordingClient2346, t.dir.file("new.so"));
         fs::rename(t.dir.file("new.so"), t.Module("rvcl"));
       },
       2346, true},
      {"rewritten in place, same size, time restored",
       [](RecordingGame& t) {
         const std::string file = t.Module("rvcl");
         const std::string content = ReadFile(mods::Path(mods::kRecordingClient2346));
         // Equal sizes are a precondition here: with the same file, size and write time, only the
         // change time is left to give the rewrite away.
         ASSERT_EQ(content.size(), fs::file_size(file));
         const auto time = fs::last_write_time(file);
         ChangeUntilTimeDiffers(file, [&] {
           std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);  // no truncation
           ASSERT_TRUE(out.write(content.data(), static_cast<std::streamsize>(content.size())));
           // The stream must be closed before the time is put back, since closing writes out what
           // is still buffered and would stamp the file anew.
           out.close();
           fs::last_write_time(file, time);  // as touch -d does
         });
       },
       2346, true},
      {"installed as the installer does: written beside, renamed in",
       [](RecordingGame& t) {
         std::unique_ptr<ScratchFile> file = ScratchFile::CreateBeside(t.Module("rvcl"));
         ASSERT_TRUE(file && file->AppendFile(mods::Path(mods::kRecordingClient2346)));
         ASSERT_TRUE(file->MoveTo(t.Module("rvcl")));
       },
       2346, true},
      {"truncated", [](RecordingGame& t) { fs::resize_file(t.Module("rvcl"), 0); }, -1, false},
      {"removed", [](RecordingGame& t) { fs::remove(t.Module("rvcl")); }, -1, false},
  };
  ScopedTiming settled(SettledAtOnce());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingGame t;
    t.game.ReadInstalledVersions(t.config);
    ASSERT_EQ(t.Calls(), RecordingGame::kAsked);
    c.change(t);
    t.game.ReadInstalledVersions(t.config);
    // Only rvcl differs, so only the new client is asked: one call for version 2346. A truncated
    // or removed file has no entry point to call, and the three other distinct files stay
    // remembered.
    EXPECT_EQ(t.Calls(), c.clientVersion > 0 ? 1 : 0);
    EXPECT_EQ(t.game.clientVersion, c.clientVersion);
    // For the truncated and the removed file both sides are empty, which the check of
    // clientDigests below confirms.
    EXPECT_EQ(t.game.clientDigest, FileDigest(t.Module("rvcl"), 0));
    EXPECT_EQ(t.game.clientTailDigest, FileDigest(t.Module("rvcl"), 1));
    EXPECT_EQ(t.game.clientDigest.empty(), !c.clientDigests);
    EXPECT_EQ(t.game.serverClientVersion, 2345);  // the other files still come from memory
    // The changed state must be remembered in its turn, so a further read makes no calls and still
    // gives the new version, or -1.
    t.game.ReadInstalledVersions(t.config);
    EXPECT_EQ(t.Calls(), 0);
    EXPECT_EQ(t.game.clientVersion, c.clientVersion);
  }
}

// A module with the bytes of one read before (another game's copy, a copy
// moved elsewhere) takes that read's version without being loaded; a file of
// another kind with the same bytes does not, as its version comes from
// another entry point.
TEST(RememberedModuleReads, SameBytesElsewhereAreKnownWithoutLoading) {
  ScopedTiming settled(SettledAtOnce());
  RecordingGame t;
  t.game.ReadInstalledVersions(t.config);
  ASSERT_EQ(t.Calls(), RecordingGame::kAsked);
  mods::InstallGameModules(t.dir.file("other"), mods::kRecordingClient2345, mods::kRecordingAgent12, "");
  // This puts the agent's bytes under the server's name: the digest is known, but only as that of
  // an agent.
  mods::InstallTestModule(mods::kRecordingAgent12,
                          t.dir.file(std::string("other/rv/rvsv.") + mods::kSystemLibraryExtension));
  ConfiguredGame other("bf2", t.dir.file("other/"));
  other.ReadInstalledVersions(t.config);
  // Loading a module leaves no line in the log, only a call does. So the count stays 0 even though
  // the file named rvsv has to be loaded.
  EXPECT_EQ(t.Calls(), 0);
  EXPECT_EQ(other.clientVersion, 2345);
  EXPECT_EQ(other.serverClientVersion, 2345);
  EXPECT_EQ(other.agentVersion, 12);
  EXPECT_EQ(other.serverAgentVersion, 12);
  EXPECT_EQ(other.serverVersion, -1);  // loaded: the agent has no server entry point
}

TEST(RememberedModuleReads, RecentlyChangedFilesAreNotRemembered) {
  RecordingGame t;  // the default settle time: the modules were written just now
  t.game.ReadInstalledVersions(t.config);
  t.game.ReadInstalledVersions(t.config);
  // Both reads ask the three distinct modules, 2 * 3 = 6, so nothing was kept from the first. A
  // file written just now could change again without its time moving on, and a remembered read of
  // it would then be out of date.
  EXPECT_EQ(t.Calls(), 2 * RecordingGame::kAsked);
  EXPECT_EQ(t.game.clientVersion, 2345);
}

TEST(RememberedModuleReads, DamagedDataIsRebuilt) {
  ScopedTiming settled(SettledAtOnce());
  const std::string cacheFile = "data/rvmodules.dat";
  // The first text lacks the header and the second has it but holds a broken line, so both ways of
  // losing the entries are covered.
  for (const std::string& damage :
       {std::string("\x01\x02garbage\n", 10), std::string(kRememberedReadsHeader) + "\n1 2 3\n"}) {
    RecordingGame t;
    t.game.ReadInstalledVersions(t.config);
    const ModuleVersion first = t.game;
    WriteFile(t.dir.file(cacheFile), damage);
    // The count is thrown away to clear the log of the first read; otherwise the check below would
    // see six calls instead of three.
    t.Calls();
    t.game = ConfiguredGame("bf2", t.dir.file("game/"));
    t.game.ReadInstalledVersions(t.config);
    EXPECT_EQ(t.Calls(), RecordingGame::kAsked);
    EXPECT_EQ(t.game.clientVersion, first.clientVersion);
    EXPECT_EQ(t.game.serverDigest, first.serverDigest);
    EXPECT_EQ(t.game.agentTailDigest, first.agentTailDigest);
    // Entries are kept by path, so there are five, one for each installed file, although only
    // three distinct modules were asked.
    EXPECT_EQ(LoadRememberedReads(t.dir.file(cacheFile)).size(), 5u);
    t.game.ReadInstalledVersions(t.config);
    EXPECT_EQ(t.Calls(), 0);
  }
}

TEST(RememberedModuleReads, KeepsOnlyFilesThatStillExist) {
  ScopedTiming settled(SettledAtOnce());
  RecordingGame t;
  mods::InstallGameModules(t.dir.file("other"), mods::kClient2345, mods::kAgent12, "");
  ConfiguredGame other("bf2", t.dir.file("other/"));
  // One call reads both games into one cache file: five files of the first and four of the second,
  // which has no server module, make 9.
  ReadInstalledVersionsOf(t.config, std::vector<ConfiguredGame*>{&t.game, &other});
  EXPECT_EQ(LoadRememberedReads(t.dir.file("data/rvmodules.dat")).size(), 9u);

  fs::remove_all(t.dir.file("other"));
  // Reading the first game alone must also rewrite the cache file: the four entries whose files
  // are gone go, and its own five stay.
  t.game.ReadInstalledVersions(t.config);
  const RememberedReads left = LoadRememberedReads(t.dir.file("data/rvmodules.dat"));
  EXPECT_EQ(left.size(), 5u);
  // A search from the end that starts at position 0 can match only there, so this tests that the
  // path begins with the game directory.
  for (const auto& entry : left) EXPECT_EQ(entry.first.rfind(t.dir.file("game/"), 0), 0u) << entry.first;
}

TEST(RememberedModuleReads, LivesInTheUserDataDirectoryUnlessTurnedOff) {
  ScopedTiming settled(SettledAtOnce());
  TempDir dir;
  EnvOverride log{"RVTEST_MODULE_LOG", dir.file("calls.log")};
  mods::InstallGameModules(dir.file("game"), mods::kRecordingClient2345, "", "");
  {
    EnvOverride unset("RVSETUP_MODULE_CACHE");
    // With the variable unset, the directory given to GlobalConfig decides where the cache lies,
    // and rvmodules.dat appears in it. The 2 entries are rvcl and rvcls, since only a client was
    // installed.
    const GlobalConfig config(BuildPlatformLetter(), QueryOsIdentity(), dir.file("data"));
    ConfiguredGame game("bf2", dir.file("game/"));
    game.ReadInstalledVersions(config);
    EXPECT_EQ(LoadRememberedReads(dir.file("data/rvmodules.dat")).size(), 2u);
  }
  {
    EnvOverride off("RVSETUP_MODULE_CACHE", "off");
    const GlobalConfig config(BuildPlatformLetter(), QueryOsIdentity(), dir.file("none"));
    ConfiguredGame game("bf2", dir.file("game/"));
    // The read in the block above logged a call too, and the exact text compared below must hold
    // only the calls made with the cache off.
    fs::remove(dir.file("calls.log"));
    game.ReadInstalledVersions(config);
    // The second read uses the same game and configuration, so a second logged call shows that
    // nothing is carried over in memory either.
    game.ReadInstalledVersions(config);
    // rvcl and rvcls hold the same bytes: asked once in each read.
    EXPECT_EQ(ReadFile(dir.file("calls.log")), "cb 2345\ncb 2345\n");
    // Turned off, the cache must not even create the data directory.
    EXPECT_FALSE(fs::exists(dir.file("none")));
  }
}

}  // namespace
