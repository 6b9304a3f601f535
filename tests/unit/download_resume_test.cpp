// A download that fails in a way that passes: a body cut short is continued
// with a range request when the server vouches for the same version, failed
// tries are repeated after spread-out pauses (recorded here, never slept),
// and failures that will not pass end the download at once.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "config/session.h"
#include "engine/failure_texts.h"
#include "engine/updater.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

using Urls = std::vector<std::string>;

const char kOld[] = "old content\n";
const char kPath[] = "downloads/cs/rvcl000001.htm";

std::string PageBody() {
  std::string body(40000, ' ');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return body;
}

class DownloadResumeTest : public ::testing::Test {
 protected:
  DownloadResumeTest() {
    Timing t = ShortNetworkTiming();
    t.retryPause = Timing::ms(2000);
    t.retryMaxPause = Timing::ms(30000);
    t.retryTotal = Timing::ms(120000);
    t.retries = 4;
    t.retryAfterMax = Timing::ms(60000);
    t.second = Timing::ms(1000);
    // Waits are recorded and move the clock on; pauses are drawn at their
    // longest unless a test says otherwise.
    t.sleep = [this](Timing::ms d) {
      if (d.count() > 0) waits.push_back(d.count());
      now += d;
    };
    t.clock = [this] { return now; };
    t.random = [this] { return random; };
    timing_ = std::make_unique<ScopedTiming>(t);
    WriteFile(destination, kOld);
    server.AddFile(kPath, body);
    server.Script(std::string(kPath) + ".zip", "status=404");
  }

  int32_t Fetch(const Urls& list) {
    errorText = "text from before";
    return updater.Download(list, destination, nullptr, errorText);
  }
  // The requests of the plain page, oldest first.
  std::vector<LoggedRequest> PageRequests(const UpdateServer& from) const {
    std::vector<LoggedRequest> page;
    for (const LoggedRequest& request : from.Requests())
      if (request.Target() == std::string("/") + kPath) page.push_back(request);
    return page;
  }
  void ExpectNoScratchFiles() const {
    EXPECT_TRUE(fs::is_empty(systemTemp.path()));
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
  }

  std::vector<long long> waits;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  uint64_t random = UINT64_MAX;
  std::unique_ptr<ScopedTiming> timing_;
  const std::string body = PageBody();
  UpdateServer server;
  TempDir work;
  std::string destination = work.file("page.htm");
  TempDir systemTemp;
  EnvOverride tmpdir{"TMPDIR", systemTemp.path()};
  Session session;
  RVGameUpdater updater{session};
  Urls urls{server.Url(std::string(kPath) + ".zip"), server.Url(kPath)};
  std::string errorText;
};

}  // namespace

TEST_F(DownloadResumeTest, ACutBodyIsContinuedOnlyWhenTheServerVouchesForTheSameVersion) {
  struct Case {
    const char* behaviour;     // of the plain page's successive answers
    std::vector<bool> ranged;  // whether each request of the page asked for a range
    double mostServed;         // bytes served in all, in pages
  };
  const Case cases[] = {
      // The rest, after the validator of the first answer (its ETag).
      {"cut=half then", {false, true}, 1.6},
      // Without an ETag the date of the first answer is the validator.
      {"cut=half etag=none then etag=none", {false, true}, 1.6},
      // A new version since: the server answers the range with the whole file.
      {"cut=half etag=\"v1\" then", {false, true}, 2.1},
      // A server that answers ranges without looking at If-Range sends the
      // new version's rest: it is not spliced onto the old beginning.
      {"cut=half etag=\"v1\" then ignoreifrange", {false, true, false}, 2.6},
      // A server without ranges answers with the whole file.
      {"cut=half then norange", {false, true}, 2.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    server.Script(kPath, c.behaviour);
    server.ClearLog();
    waits.clear();
    WriteFile(destination, kOld);
    ASSERT_EQ(Fetch(urls), UpdateResult::Ok) << errorText;
    EXPECT_EQ(errorText, "");
    EXPECT_TRUE(ReadFile(destination) == body);
    const auto requests = PageRequests(server);
    ASSERT_EQ(requests.size(), c.ranged.size());
    for (size_t i = 0; i < requests.size(); ++i) {
      EXPECT_EQ(requests[i].HasHeader("Range"), c.ranged[i]) << i;
      EXPECT_EQ(requests[i].HasHeader("If-Range"), c.ranged[i]) << i;
    }
    EXPECT_EQ(requests[1].Header("Range"), "bytes=" + std::to_string(body.size() / 2) + "-");
    EXPECT_LE(static_cast<double>(server.BytesServed(std::string("/") + kPath)),
              c.mostServed * static_cast<double>(body.size()));
    EXPECT_EQ(waits.size(), requests.size() - 1);
    ExpectNoScratchFiles();
  }
  // The first answer's ETag is the validator named.
  server.Script(kPath, "cut=half etag=\"abc\" then");
  ASSERT_EQ(Fetch(urls), UpdateResult::Ok);
  EXPECT_EQ(PageRequests(server).back().Header("If-Range"), "\"abc\"");
}

TEST_F(DownloadResumeTest, PassingFailuresAreTriedAgainAndLastingOnesAreNot) {
  const std::string plain = server.Url(kPath);
  struct Case {
    const char* behaviour;
    int32_t result;
    std::string text;
    size_t requests;               // of the plain page
    std::vector<long long> waits;  // in milliseconds
  };
  const Case cases[] = {
      // The server's pause, not the program's own.
      {"status=503 retry-after=2 then", UpdateResult::Ok, "", 2, {2000}},
      {"status=429 retry-after=0 then", UpdateResult::Ok, "", 2, {}},
      {"status=500 then", UpdateResult::Ok, "", 2, {2000}},
      {"hangup then status=502 then", UpdateResult::FileMissing, MissingFileText(plain), 1, {}},
      // Asked to stay away longer than the bound: not tried again.
      {"status=503 retry-after=61", UpdateResult::ConnectFailed, UnexpectedStatusText(plain, 503), 1, {}},
      // A pause that doubles, up to the number of retries.
      {"status=500",
       UpdateResult::ConnectFailed,
       UnexpectedStatusText(plain, 500),
       5,
       {2000, 4000, 8000, 16000}},
      {"cut=half norange", UpdateResult::TransferFailed, kTransferFailedText, 5, {2000, 4000, 8000, 16000}},
      // Failures that will not pass.
      {"status=404", UpdateResult::FileMissing, MissingFileText(plain), 1, {}},
      {"status=505", UpdateResult::TooManyUpdates, kTooManyUpdatesText, 1, {}},
      {"status=403", UpdateResult::ConnectFailed, UnexpectedStatusText(plain, 403), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.behaviour);
    server.Script(kPath, c.behaviour);
    server.ClearLog();
    waits.clear();
    WriteFile(destination, kOld);
    EXPECT_EQ(Fetch(urls), c.result);
    EXPECT_EQ(errorText, c.text);
    EXPECT_TRUE(ReadFile(destination) == (c.result == UpdateResult::Ok ? body : kOld));
    EXPECT_EQ(PageRequests(server).size(), c.requests);
    EXPECT_EQ(waits, c.waits);
    ExpectNoScratchFiles();
  }
}

TEST_F(DownloadResumeTest, PausesAreSpreadAndBoundedInAll) {
  server.Script(kPath, "status=500");
  // Drawn at their shortest, the pauses are half of the doubling ones.
  random = 0;
  EXPECT_EQ(Fetch(urls), UpdateResult::ConnectFailed);
  EXPECT_EQ(waits, (std::vector<long long>{1000, 2000, 4000, 8000}));

  // No pause goes past the total bound, nor past the longest pause.
  random = UINT64_MAX;
  Timing t = GetTiming();
  t.retryTotal = Timing::ms(7000);
  t.retryMaxPause = Timing::ms(3000);
  ScopedTiming bounded(t);
  waits.clear();
  EXPECT_EQ(Fetch(urls), UpdateResult::ConnectFailed);
  EXPECT_EQ(waits, (std::vector<long long>{2000, 3000}));

  // A refused connection is tried again too.
  const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x";
  waits.clear();
  EXPECT_EQ(Fetch({refused}), UpdateResult::TimedOut);
  EXPECT_EQ(errorText, TimedOutText(refused));
  EXPECT_EQ(waits, (std::vector<long long>{2000, 3000}));
  // A URL that is none is not.
  waits.clear();
  EXPECT_EQ(Fetch({"no url at all"}), UpdateResult::TimedOut);
  EXPECT_TRUE(waits.empty());
}

// A Cancel asked for during a pause ends the download within a second.
TEST_F(DownloadResumeTest, CancelDuringAPauseEndsTheDownload) {
  server.Script(kPath, "status=500");
  int ticks = 0;
  errorText.clear();
  EXPECT_EQ(updater.Download(
                urls, destination, [&ticks](int, const std::string&) { return ++ticks < 2; }, errorText),
            UpdateResult::Canceled);
  EXPECT_EQ(errorText, kCanceledText);
  EXPECT_EQ(waits, (std::vector<long long>{1000, 1000}));
  EXPECT_EQ(PageRequests(server).size(), 1u);
  EXPECT_EQ(ReadFile(destination), kOld);
}

// Retry-After may name a date: the pause lasts until then, on the calendar
// clock that signed files are held against too.
TEST_F(DownloadResumeTest, ARetryAfterDateIsWaitedUntil) {
  Timing t = GetTiming();
  // Wed, 21 Oct 2015 07:28:00 GMT
  t.calendar = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1445412480)); };
  ScopedTiming dated(t);
  server.Script(kPath, "status=503 retry-after=Wed,_21_Oct_2015_07:28:05_GMT then");
  ASSERT_EQ(Fetch(urls), UpdateResult::Ok) << errorText;
  EXPECT_EQ(waits, (std::vector<long long>{5000}));
  // A date past the bound is not waited for; one already past, not at all.
  server.Script(kPath, "status=503 retry-after=Wed,_21_Oct_2015_08:28:00_GMT then");
  waits.clear();
  EXPECT_EQ(Fetch(urls), UpdateResult::ConnectFailed);
  EXPECT_TRUE(waits.empty());
  server.Script(kPath, "status=503 retry-after=Wed,_21_Oct_2015_07:00:00_GMT then");
  EXPECT_EQ(Fetch(urls), UpdateResult::Ok);
  EXPECT_TRUE(waits.empty());
}

TEST_F(DownloadResumeTest, TheNextTryGoesToTheNextServerOfTheGroup) {
  UpdateServer second;
  second.AddFile(kPath, body);  // the same file, so the same ETag
  second.Script(std::string(kPath) + ".zip", "status=404");
  updater.fileServers = ServerGroupFromList(server.BaseUrl() + "," + second.BaseUrl());
  const Urls list = updater.BuildFileUrlList(kPath);
  ASSERT_EQ(list, urls);

  struct Case {
    const char* first;  // the first server's answer
    bool ranged;        // the second server is asked for the rest
  };
  const Case cases[] = {{"cut=half", true}, {"status=503", false}, {"hangup", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    server.Script(kPath, c.first);
    server.ClearLog();
    second.ClearLog();
    const int32_t result = Fetch(list);
    if (std::string(c.first) == "hangup") {
      // An answer without a status line counts as none: not tried again.
      EXPECT_EQ(result, UpdateResult::FileMissing);
      EXPECT_TRUE(PageRequests(second).empty());
      continue;
    }
    ASSERT_EQ(result, UpdateResult::Ok) << errorText;
    EXPECT_TRUE(ReadFile(destination) == body);
    ASSERT_EQ(PageRequests(second).size(), 1u);
    EXPECT_EQ(PageRequests(second)[0].HasHeader("Range"), c.ranged);
    EXPECT_EQ(PageRequests(server).size(), 1u);
  }
  // Later lists still come from the server found first.
  EXPECT_EQ(updater.BuildFileUrlList(kPath), urls);
}
