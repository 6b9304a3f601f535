// Answers that a hostile or broken update server could give: each ends within
// its bound with its result and text, the destination as it was and no
// scratch file left.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/bounds.h"
#include "config/session.h"
#include "engine/failure_texts.h"
#include "engine/updater.h"
#include "support/scoped_timing.h"
#include "support/stored_zip.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

const char kOld[] = "old content\n";

class ScopedBounds {
 public:
  explicit ScopedBounds(const Bounds& bounds) : previous_(SetBounds(bounds)) {}
  ~ScopedBounds() { SetBounds(previous_); }

 private:
  Bounds previous_;
};

// Small bounds, so that every hostile answer passes them within moments.
Bounds SmallBounds() {
  Bounds bounds;
  bounds.fileBytes = 100000;
  bounds.textFileBytes = 2000;
  bounds.expandedBytes = 300000;
  bounds.minTransferRate = 200;
  return bounds;
}

Timing ShortGraceTiming() {
  Timing timing = ShortNetworkTiming();
  timing.transferGrace = Timing::ms(1000);
  return timing;
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// A zip whose one entry is deflated; `claimedSize`, when not negative,
// replaces the uncompressed size its headers give (a lying archive).
#ifdef _WIN32
// A Windows program under Wine cannot wait for the Linux python3: the tests'
// own writer, with the sizes changed in the local and central headers.
std::string DeflatedZip(const TempDir&, size_t zeros, long claimedSize = -1) {
  std::string zip = ZipArchive({{"module.bin", std::string(zeros, '\0'), true}});
  const auto put32 = [&zip](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  if (claimedSize >= 0) {
    put32(22, static_cast<uint32_t>(claimedSize));
    put32(zip.find("PK\x01\x02") + 24, static_cast<uint32_t>(claimedSize));
  }
  return zip;
}
#else
std::string DeflatedZip(const TempDir& dir, size_t zeros, long claimedSize = -1) {
  const std::string out = dir.file("made.zip");
  const std::string command =
      "python3 -c 'import sys, zipfile, struct\n"
      "z = zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED)\n"
      "z.writestr(\"module.bin\", bytes(int(sys.argv[2])))\n"
      "z.close()\n"
      "claimed = int(sys.argv[3])\n"
      "if claimed >= 0:\n"
      "    data = bytearray(open(sys.argv[1], \"rb\").read())\n"
      "    struct.pack_into(\"<I\", data, 22, claimed)\n"
      "    at = data.find(b\"PK\\x01\\x02\")\n"
      "    struct.pack_into(\"<I\", data, at + 24, claimed)\n"
      "    open(sys.argv[1], \"wb\").write(data)\n"
      "' '" +
      out + "' " + std::to_string(zeros) + " " + std::to_string(claimedSize);
  if (std::system(command.c_str()) != 0) return std::string();
  return ReadFile(out);
}
#endif

class HostileServerTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFile(destination, kOld); }

  void ExpectNothingLeft() const {
    EXPECT_TRUE(Names(systemTemp.path()).empty());
    EXPECT_EQ(Names(work.path()), std::set<std::string>{"module.htm"});
  }

  ScopedTiming timing{ShortGraceTiming()};
  ScopedBounds bounds{SmallBounds()};
  UpdateServer server;
  TempDir work;
  TempDir scratch;
  std::string destination = work.file("module.htm");
  TempDir systemTemp;
  EnvOverride tmpdir{test_platform::kTempVariable, systemTemp.path()};
  Session session;
  RVGameUpdater updater{session};
  std::string errorText;
};

TEST_F(HostileServerTest, EveryHostileAnswerEndsWithinItsBound) {
  const std::string url = server.Url("downloads/module.htm");
  const std::string zipUrl = server.Url("downloads/module.htm.zip");
  server.AddFile("downloads/module.htm", std::string(1000, 'm'));
  const std::string bomb = DeflatedZip(scratch, 5000000);
  const std::string liar = DeflatedZip(scratch, 5000000, 10);
  ASSERT_FALSE(bomb.empty());
  ASSERT_LT(bomb.size(), 10000u);  // a few KB that expand to 5 MB
  server.AddFile("downloads/bomb.htm.zip", bomb);
  server.AddFile("downloads/liar.htm.zip", liar);

  const std::string tooLarge = TooLargeText(url, 100000);
  auto entryTooLarge = [](const std::string& u) { return EntryTooLargeText(u, 100000); };
  const std::string notHttp = NotHttpText(url);
  struct Case {
    const char* name;
    std::string url;
    const char* behaviour;
    int32_t result;
    std::string text;
  };
  const Case cases[] = {
      {"endless body", url, "nolength endless", UpdateResult::TransferFailed, tooLarge},
      {"huge Content-Length", url, "length=1000000000000000", UpdateResult::TransferFailed, tooLarge},
      {"one byte at a time", url, "chunk=1 slow=150", UpdateResult::TransferFailed, TooSlowText(url, 200)},
      {"small zip expanding past the bound", server.Url("downloads/bomb.htm.zip"), "",
       UpdateResult::ArchiveInvalid, entryTooLarge(server.Url("downloads/bomb.htm.zip"))},
      {"archive lying about its entry's size", server.Url("downloads/liar.htm.zip"), "",
       UpdateResult::ArchiveInvalid, entryTooLarge(server.Url("downloads/liar.htm.zip"))},
      {"status 2000", url, "code=2000", UpdateResult::ConnectFailed, notHttp},
      {"status -200", url, "code=-200", UpdateResult::ConnectFailed, notHttp},
      {"status line of letters", url, "code=OK", UpdateResult::ConnectFailed, notHttp},
      // Bytes without any status line are an HTTP/0.9 answer, as before.
      {"binary bytes", url, "garbage", UpdateResult::FileMissing, MissingFileText(url)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearScripts();
    server.Script(c.url.substr(server.BaseUrl().size()), c.behaviour);
    errorText = "unchanged";
    EXPECT_EQ(updater.Download({c.url}, destination, nullptr, errorText), c.result);
    EXPECT_EQ(errorText, c.text);
    EXPECT_EQ(ReadFile(destination), kOld);
    ExpectNothingLeft();
  }
}

// A body that keeps above the silence and rate bounds still ends at the most
// time one file may take. The transfer's clock moves on 100 s with every
// block of the body (at each progress report), so the bound is reached within
// the first few blocks, without waiting.
TEST_F(HostileServerTest, ABodyEndsAtTheMostTimeOneFileMayTake) {
  Timing timing = ShortGraceTiming();
  auto now = std::chrono::steady_clock::now();
  timing.clock = [&now] { return now; };
  ScopedTiming movingClock(timing);
  const ProgressCallback everyBlock = [&now](int, const std::string&) {
    now += std::chrono::seconds(100);
    return true;
  };
  Bounds limits = SmallBounds();
  limits.minTransferRate = 0;
  limits.fileSeconds = 1800;
  ScopedBounds timeBound(limits);
  const std::string url = server.Url("downloads/module.htm");
  server.AddFile("downloads/module.htm", std::string(90000, 'm'));
  server.Script("downloads/module.htm", "chunk=100 slow=1");
  errorText = "unchanged";
  EXPECT_EQ(updater.Download({url}, destination, everyBlock, errorText), UpdateResult::TransferFailed);
  EXPECT_EQ(errorText, TooLongText(url, 1800));
  EXPECT_EQ(ReadFile(destination), kOld);
  ExpectNothingLeft();

  // The same body within the bound is stored.
  limits.fileSeconds = 1000000;
  ScopedBounds generous(limits);
  EXPECT_EQ(updater.Download({url}, destination, everyBlock, errorText), UpdateResult::Ok);
  EXPECT_EQ(ReadFile(destination), std::string(90000, 'm'));
}

// The time bound counts the program's own pause after each 4096-byte block of
// the bytes a file may have, so a file the size bound admits can arrive at that
// pace however far its paced time exceeds the bound's seconds; a body read in
// far more pieces than its length needs still ends. The pauses move the
// transfer's clock on by their length, without waiting.
TEST_F(HostileServerTest, TheTimeBoundAllowsThePaceOfTheFileSize) {
  Timing timing = ShortGraceTiming();
  auto now = std::chrono::steady_clock::now();
  timing.clock = [&now] { return now; };
  timing.sleep = [&now](Timing::ms duration) { now += duration; };
  timing.blockPause = Timing::ms(100);
  ScopedTiming pacedClock(timing);
  Bounds limits = SmallBounds();
  limits.fileBytes = 400000;
  limits.minTransferRate = 0;
  limits.fileSeconds = 9;  // 98 blocks of 400000 bytes take 9.8 s at the pace
  ScopedBounds timeBound(limits);
  const std::string url = server.Url("downloads/module.htm");
  const std::string body(400000, 'p');
  server.AddFile("downloads/module.htm", body);
  // 9 s and the pace of 98 blocks (with a length) or of the file bound.
  const std::string tooLong = TooLongText(url, 19);
  struct Case {
    const char* name;
    const char* behaviour;
    int32_t result;
  } const cases[] = {
      // Sent a block at a time, so that each read takes one whole block.
      {"with its length", "chunk=4096 slow=1", UpdateResult::Ok},
      {"without a length", "nolength chunk=4096 slow=1", UpdateResult::Ok},
#ifndef _WIN32
      // Windows' loopback joins the pieces into fewer reads, each paced once.
      // The server's pause keeps them apart on a busy machine too: joined two
      // at a time, they would take fewer reads than the bound refuses.
      {"in 400 pieces of 1000 bytes", "chunk=1000 slow=10", UpdateResult::TransferFailed},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(destination, kOld);
    server.ClearScripts();
    server.Script("downloads/module.htm", c.behaviour);
    errorText = "unchanged";
    EXPECT_EQ(updater.Download({url}, destination, nullptr, errorText), c.result);
    EXPECT_EQ(errorText, c.result == UpdateResult::Ok ? std::string() : tooLong);
    // Compared whole but not printed: the body is 400000 bytes.
    EXPECT_TRUE(ReadFile(destination) == (c.result == UpdateResult::Ok ? body : std::string(kOld)));
    ExpectNothingLeft();
  }
}

TEST_F(HostileServerTest, TextFilesHaveTheirOwnSmallerBound) {
  const std::string url = server.Url("downloads/rvsecsv.htm");
  server.AddFile("downloads/rvsecsv.htm", std::string(3000, 't'));
  errorText = "unchanged";
  EXPECT_EQ(updater.DownloadText({url}, destination, nullptr, errorText), UpdateResult::TransferFailed);
  EXPECT_EQ(errorText, TooLargeText(url, 2000));
  EXPECT_EQ(ReadFile(destination), kOld);
  // The same file is well within the bound of other files.
  EXPECT_EQ(updater.Download({url}, destination, nullptr, errorText), UpdateResult::Ok);
  EXPECT_EQ(ReadFile(destination), std::string(3000, 't'));
}

// A small tmpfs stands for a full disk; Windows (and Wine) cannot mount one.
#ifndef _WIN32
TEST_F(HostileServerTest, FullDiskIsReportedAsSuch) {
  TempDir mountPoint;
  if (mount("tmpfs", mountPoint.path().c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "needs the right to mount a small file system";
  const std::string target = mountPoint.file("module.htm");
  WriteFile(target, kOld);
  const std::string url = server.Url("downloads/big.htm");
  server.AddFile("downloads/big.htm", std::string(90000, 'b'));
  server.AddFile("downloads/big.zip", StoredZip({{"big.htm", std::string(90000, 'z')}}));
  for (const std::string& u : {url, server.Url("downloads/big.zip")}) {
    SCOPED_TRACE(u);
    errorText = "unchanged";
    EXPECT_EQ(updater.Download({u}, target, nullptr, errorText), UpdateResult::TransferFailed);
    EXPECT_EQ(errorText, DiskFullText(u));
    EXPECT_EQ(ReadFile(target), kOld);
    EXPECT_EQ(Names(mountPoint.path()), std::set<std::string>{"module.htm"});
  }
  umount(mountPoint.path().c_str());
}
#endif

}  // namespace
