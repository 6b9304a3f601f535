/*
 * Drives the updater's Download against a loopback server whose answers are scripted per path, and
 * checks the result code, the error text, the destination's bytes and the requests that arrived.
 * The fixture puts old content in the destination and Fetch puts a marker in the error text, so a
 * run that leaves either alone can be told from one that replaced it. Most tests use a list of two
 * URLs, the ".zip" form first, and steer the walk by what that first URL answers. Timings, the
 * temporary directory and the event hook are overridden for the length of a test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>

#include "base/event_yield.h"
#include "config/session.h"
#include "engine/failure_texts.h"
#include "engine/updater.h"
#include "support/scoped_timing.h"
#include "support/stored_zip.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

using Urls = std::vector<std::string>;

// What the destination holds before a download. Finding it unchanged afterwards shows that a
// failed download did not touch the file.
const char kOld[] = "old content\n";
// Stands in errorText before a download: a success must clear it to "" and a failure must replace
// it with its own text.
const char kUnchanged[] = "text from before";
// Returns bare file names as a set, because a directory iterator gives no fixed order.
std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// One progress report as the callback received it, kept so that a test can check the order and
// number of reports afterwards.
struct Call {
  int percent;
  std::string text;
};

class DownloadTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture and so starts with an existing destination. Tests that download
  // several times rewrite the file themselves where they need the old content back.
  void SetUp() override { WriteFile(destination, kOld); }

  // Downloads "downloads/rvgame.htm" from the server (".zip" form first).
  int32_t Fetch(const ProgressCallback& callback = nullptr) {
    errorText = kUnchanged;
    return updater.Download(urls, destination, callback, errorText);
  }

  // Nothing is left in the temporary directory, nor beside the destination.
  void ExpectNoScratchFiles() const {
    // Compares whole sets, so it also fails when the destination is gone. Use it only in tests
    // that put no other file into the work directory.
    EXPECT_TRUE(Names(systemTemp.path()).empty());
    EXPECT_EQ(Names(work.path()), std::set<std::string>{"rvgame.htm"});
  }

  // The members are initialised in this order and depend on it: destination needs work, tmpdir
  // needs systemTemp, updater needs session, and the URLs need the server. Destruction runs
  // backwards, so TMPDIR is restored before the directory it names goes away.
  ScopedTiming timing{ShortNetworkTiming()};
  UpdateServer server;
  TempDir work;
  std::string destination = work.file("rvgame.htm");
  // The system's temporary directory, empty, for this test alone.
  TempDir systemTemp;
  EnvOverride tmpdir{"TMPDIR", systemTemp.path()};
  Session session;
  RVGameUpdater updater{session};
  std::string zipUrl = server.Url("downloads/rvgame.htm.zip");
  std::string plainUrl = server.Url("downloads/rvgame.htm");
  Urls urls{zipUrl, plainUrl};
  std::string errorText;
};

// The last URL tried decides the outcome: with 505 for the ".zip" and 404 for the plain page, the
// result is FileMissing and the text names plainUrl. An answer that delivers a body ends the walk,
// so in the last row the bad archive fails the download although the plain page would have been
// served.
TEST_F(DownloadTest, EveryAnswerEndsWithItsResultAndText) {
  const std::string body = "<p> game cs Counter-Strike\n";
  server.AddFile("downloads/rvgame.htm", body);
  server.AddFile("downloads/rvgame.htm.zip", "this is no archive");
  struct Case {
    const char* zip;    // behaviour of the ".zip" URL
    const char* plain;  // behaviour of the plain URL
    int32_t result;
    std::string text;
  };
  // An empty behaviour serves the file as added above. The two "cut=10" rows differ only in
  // "norange": where the server honours ranges the rest is fetched and the download succeeds,
  // otherwise it fails as a broken transfer.
  const Case cases[] = {
      {"status=404", "", UpdateResult::Ok, ""},
      {"status=404", "barelf", UpdateResult::Ok, ""},
      {"status=404", "nolength", UpdateResult::Ok, ""},
      {"status=404", "chunk=7 slow=30", UpdateResult::Ok, ""},
      {"status=404", "status=404", UpdateResult::FileMissing, MissingFileText(plainUrl)},
      {"status=302", "status=302", UpdateResult::FileMissing, MissingFileText(plainUrl)},
      {"status=505", "status=404", UpdateResult::FileMissing, MissingFileText(plainUrl)},
      {"status=404", "nostatus", UpdateResult::FileMissing, MissingFileText(plainUrl)},
      {"status=404", "hangup", UpdateResult::FileMissing, MissingFileText(plainUrl)},
      {"status=404", "status=505", UpdateResult::TooManyUpdates, kTooManyUpdatesText},
      {"status=404", "status=301", UpdateResult::VersionRetired, MovedText(plainUrl)},
      {"status=404", "status=500", UpdateResult::ConnectFailed, UnexpectedStatusText(plainUrl, 500)},
      {"status=404", "status=403", UpdateResult::ConnectFailed, UnexpectedStatusText(plainUrl, 403)},
      {"status=404", "status=307", UpdateResult::ConnectFailed, UnexpectedStatusText(plainUrl, 307)},
      {"silent", "silent", UpdateResult::TimedOut, TimedOutText(plainUrl)},
      {"status=404", "stall=10", UpdateResult::TransferFailed, kTransferFailedText},
      {"status=404", "cut=10 norange", UpdateResult::TransferFailed, kTransferFailedText},
      {"status=404", "cut=10", UpdateResult::Ok, ""},
      {"", "", UpdateResult::ArchiveInvalid, NotAnArchiveText(zipUrl)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zip) + " / " + c.plain);
    server.Script("downloads/rvgame.htm.zip", c.zip);
    server.Script("downloads/rvgame.htm", c.plain);
    // An Ok row leaves the new body behind, so the old content is put back before every row.
    WriteFile(destination, kOld);
    EXPECT_EQ(Fetch(), c.result);
    EXPECT_EQ(errorText, c.text);
    EXPECT_EQ(ReadFile(destination), c.result == UpdateResult::Ok ? body : kOld);
    ExpectNoScratchFiles();
  }
}

// The last connection gets a second wait, and an answer in it counts as one
// without a status line. The answer comes later than the first wait can last
// (the server's delay starts after the request was sent); only a stall of
// 1.5 s or more on this machine would push it past the second wait.
TEST_F(DownloadTest, LastConnectionGetsASecondWait) {
  Timing timing = ShortNetworkTiming();
  // The answer at 2500 ms misses the first wait, which ends at 2000 ms, and falls into the second,
  // which would end at 4000 ms. That leaves the 1500 ms of slack named above.
  timing.answerTimeout = Timing::ms(2000);
  ScopedTiming longerAnswer(timing);
  server.AddFile("downloads/rvgame.htm", "late");
  server.Script("downloads/rvgame.htm", "delay=2500");
  errorText = kUnchanged;
  // The list holds one URL, which makes it the last connection. The result is FileMissing and not
  // Ok, although the server does send the file in the end.
  EXPECT_EQ(updater.Download({plainUrl}, destination, nullptr, errorText), UpdateResult::FileMissing);
  EXPECT_EQ(errorText, MissingFileText(plainUrl));
  EXPECT_EQ(ReadFile(destination), kOld);
}

// Here too the last URL decides. In the first and third lists plainUrl does connect and answers
// 404, yet the result is TimedOut because the URL after it gave no connection.
TEST_F(DownloadTest, WalksWithoutAConnectionTimeOut) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x";
  // Cannot resolve on any machine: a DNS label may hold at most 63 bytes, this one has 70, and the
  // "invalid" top-level domain is reserved.
  const std::string unresolvable = "http://" + std::string(70, 'x') + ".invalid/x";
  const std::vector<Urls> lists = {
      {plainUrl, refused},
      {refused, unresolvable},
      {plainUrl, "no url at all"},
      {"ftp://127.0.0.1/x"},
  };
  server.AddFile("downloads/rvgame.htm", "new");
  // Without the 404 the lists that begin with plainUrl would succeed at their first URL.
  server.Script("downloads/rvgame.htm", "status=404");
  for (const Urls& list : lists) {
    SCOPED_TRACE(list.back());
    errorText = kUnchanged;
    EXPECT_EQ(updater.Download(list, destination, nullptr, errorText), UpdateResult::TimedOut);
    EXPECT_EQ(errorText, TimedOutText(list.back()));
    EXPECT_EQ(ReadFile(destination), kOld);
  }
}

// With no URL there is none to name, so the result is ConnectFailed with the general text and not
// TimedOut.
TEST_F(DownloadTest, EmptyListIsAFailure) {
  errorText = kUnchanged;
  EXPECT_EQ(updater.Download({}, destination, nullptr, errorText), UpdateResult::ConnectFailed);
  EXPECT_EQ(errorText, kCouldNotConnectText);
  EXPECT_EQ(ReadFile(destination), kOld);
}

TEST_F(DownloadTest, RequestIsAnHttp10GetWithHostAndUserAgent) {
  server.AddFile("downloads/rvgame.htm", "new");
  ASSERT_EQ(Fetch(), UpdateResult::Ok);
  const std::vector<LoggedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].requestLine, "GET /downloads/rvgame.htm.zip HTTP/1.0");
  EXPECT_EQ(requests[1].requestLine, "GET /downloads/rvgame.htm HTTP/1.0");
  for (const LoggedRequest& request : requests) {
    // Exactly two headers: a first request that also carried a Range, or any other addition, fails
    // here.
    ASSERT_EQ(request.headers.size(), 2u) << request.requestLine;
    EXPECT_EQ(request.Header("Host"), server.HostPort());
    EXPECT_EQ(request.Header("User-Agent"), session.Config().GetPlatformTag());
  }
}

// The proxy setting is read from the session at download time: it is set after the updater was
// built and changed again between two downloads. The host name in the URLs need not resolve, since
// the connection goes to the proxy, while the request line and Host still name the mirror.
TEST_F(DownloadTest, ProxyGetsTheAbsoluteUrl) {
  UpdateServer proxy(UpdateServer::Mode::Proxy);
  proxy.AddFile("downloads/rvgame.htm", "through the proxy");
  session.Config().proxy = proxy.HostPort();
  const Urls viaProxy = {"http://mirror.example:6080/downloads/rvgame.htm.zip",
                         "http://mirror.example:6080/downloads/rvgame.htm"};
  EXPECT_EQ(updater.Download(viaProxy, destination, nullptr, errorText), UpdateResult::Ok);
  EXPECT_EQ(ReadFile(destination), "through the proxy");
  const std::vector<LoggedRequest> requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].requestLine, "GET http://mirror.example:6080/downloads/rvgame.htm HTTP/1.0");
  EXPECT_EQ(requests[1].Header("Host"), "mirror.example:6080");
  EXPECT_EQ(requests[1].Header("User-Agent"), session.Config().GetPlatformTag());
  EXPECT_EQ(requests[1].headers.size(), 2u);

  // A setting without ":" is no proxy: the server is asked directly.
  session.Config().proxy = "127.0.0.1";
  server.AddFile("downloads/rvgame.htm", "direct");
  EXPECT_EQ(Fetch(), UpdateResult::Ok);
  EXPECT_EQ(ReadFile(destination), "direct");
  EXPECT_EQ(server.Requests().back().requestLine, "GET /downloads/rvgame.htm HTTP/1.0");
  // Still two requests, so the second download did not pass through the proxy.
  EXPECT_EQ(proxy.Requests().size(), 2u);
}

TEST_F(DownloadTest, CallbackSeesTheFileNameThenOneTickPerBlock) {
  std::string body(10000, 'a');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
  server.AddFile("downloads/rvgame.htm", body);
  // The callback takes whole percents: 42.9 is reported as 42, cut and not rounded, while the
  // updater's own value stays 42.9.
  updater.SetProgress(42.9f);
  std::vector<Call> calls;
  ASSERT_EQ(Fetch([&](int percent, const std::string& text) {
              calls.push_back({percent, text});
              return true;
            }),
            UpdateResult::Ok);
  EXPECT_EQ(ReadFile(destination), body);
  // One report for the file name plus at least three for the blocks makes four. Only a lower bound
  // is checked, since a read may return less than a full block.
  ASSERT_GE(calls.size(), 4u);  // 10000 bytes take at least three blocks of 4096
  EXPECT_EQ(calls[0].text, "Downloading rvgame.htm");
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].text, "");
  for (const Call& call : calls) EXPECT_EQ(call.percent, 42);
  EXPECT_FLOAT_EQ(updater.progress, 42.9f);
}

TEST_F(DownloadTest, CancelOnTheFirstTickWritesNothing) {
  server.AddFile("downloads/rvgame.htm", std::string(20000, 'n'));
  std::vector<Call> calls;
  EXPECT_EQ(Fetch([&](int percent, const std::string& text) {
              calls.push_back({percent, text});
              // True for the report that carries the file name, false for the first one with empty
              // text. The count of two below shows that the callback is not asked again after it
              // refused.
              return !text.empty();
            }),
            UpdateResult::Canceled);
  EXPECT_EQ(errorText, kCanceledText);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "Downloading rvgame.htm");
  EXPECT_EQ(ReadFile(destination), kOld);
  ExpectNoScratchFiles();
}

// The entry's name plays no part: "first.htm" is stored as rvgame.htm although the second entry
// bears that very name. The plain URL is not requested once the archive has been unpacked.
TEST_F(DownloadTest, ZipAnswerStoresOnlyTheFirstEntry) {
  server.AddFile("downloads/rvgame.htm.zip",
                 StoredZip({{"first.htm", "first entry\n"}, {"rvgame.htm", "second entry\n"}}));
  server.AddFile("downloads/rvgame.htm", "plain file");
  EXPECT_EQ(Fetch(), UpdateResult::Ok);
  EXPECT_EQ(errorText, "");
  EXPECT_EQ(ReadFile(destination), "first entry\n");
  EXPECT_EQ(server.Targets(), (Urls{"/downloads/rvgame.htm.zip"}));
  ExpectNoScratchFiles();

  // The ending is compared without regard to case.
  server.AddFile("downloads/UPPER.ZIP", StoredZip({{"a", "upper"}}));
  EXPECT_EQ(updater.Download({server.Url("downloads/UPPER.ZIP")}, destination, nullptr, errorText),
            UpdateResult::Ok);
  EXPECT_EQ(ReadFile(destination), "upper");
}

#ifndef _WIN32  // Windows files carry no permission bits (attributes: running_system_test)
TEST_F(DownloadTest, NewFileGetsUsualPermissionsAndAnExistingOneKeepsItsOwn) {
  server.AddFile("downloads/rvgame.htm", "new");
  // Mode 0740 is not what a newly created file would normally get, so finding it afterwards shows
  // that the old file's mode was carried over.
  fs::permissions(destination, fs::perms::owner_all | fs::perms::group_read);
  ASSERT_EQ(Fetch(), UpdateResult::Ok);
  EXPECT_EQ(fs::status(destination).permissions(), fs::perms::owner_all | fs::perms::group_read);

  const std::string fresh = work.file("fresh.htm");
  ASSERT_EQ(updater.Download(urls, fresh, nullptr, errorText), UpdateResult::Ok);
  // A scratch file created for its owner alone (0600) and moved into place as it is would fail
  // here.
  EXPECT_TRUE((fs::status(fresh).permissions() & fs::perms::group_read) != fs::perms::none);
}
#endif

TEST_F(DownloadTest, UnwritableDestinationIsAFailure) {
  server.AddFile("downloads/rvgame.htm", "new");
  errorText = kUnchanged;
  EXPECT_EQ(updater.Download(urls, work.file("missing/rvgame.htm"), nullptr, errorText),
            UpdateResult::TransferFailed);
  EXPECT_EQ(errorText, kTransferFailedText);
  // Also shows that the missing parent directory was not created, as it would appear beside
  // rvgame.htm.
  ExpectNoScratchFiles();
}

TEST_F(DownloadTest, EventsRunWhileWaitingForTheAnswer) {
  server.AddFile("downloads/rvgame.htm", "new");
  server.Script("downloads/rvgame.htm", "delay=150");
  bool downloading = false;
  bool yieldedBeforeAnswer = false;
  // Notes a yield only while no progress report has come yet. The callback sets the flag with its
  // first report, and its assignment also yields the true that lets the download go on.
  SetEventYield([&] { yieldedBeforeAnswer = yieldedBeforeAnswer || !downloading; });
  EXPECT_EQ(Fetch([&](int, const std::string&) { return downloading = true; }), UpdateResult::Ok);
  // The hook refers to locals of this test, so it must be removed before they go out of scope.
  SetEventYield(nullptr);
  EXPECT_TRUE(yieldedBeforeAnswer);
}

// The program's own silence bound, six seconds, read on the transfer's clock:
// once the body has begun, every pass of the wait moves that clock on by a
// second, so the case runs at once and measures the silence exactly.
TEST_F(DownloadTest, BodySilentForTheRealSixSecondsFails) {
  Timing real;
  real.sleep = [](Timing::ms) {};  // no pause between blocks
  auto now = std::chrono::steady_clock::now();
  real.clock = [&now] { return now; };
  ScopedTiming realTiming(real);
  // The time of the last block taken: each is preceded by a progress report.
  std::optional<std::chrono::steady_clock::time_point> lastBlock;
  // The clock stands still until the first report, so the time spent connecting does not count
  // towards the silence.
  SetEventYield([&] {
    if (lastBlock) now += std::chrono::seconds(1);
  });
  server.AddFile("downloads/rvgame.htm", std::string(5000, 's'));
  server.Script("downloads/rvgame.htm", "stall=3000");
  EXPECT_EQ(updater.Download(
                {plainUrl}, destination,
                [&](int, const std::string&) {
                  lastBlock = now;
                  return true;
                },
                errorText),
            UpdateResult::TransferFailed);
  // Removed before the ASSERT below, which returns from the test on failure and would leave a hook
  // that refers to dead locals.
  SetEventYield(nullptr);
  // Never before the six seconds; a wait counted twice would take twelve.
  ASSERT_TRUE(lastBlock);
  EXPECT_GE(now - *lastBlock, std::chrono::seconds(6));
  EXPECT_LT(now - *lastBlock, std::chrono::seconds(12));
  EXPECT_EQ(errorText, kTransferFailedText);
  ExpectNoScratchFiles();
}

}  // namespace
