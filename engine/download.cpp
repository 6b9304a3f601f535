#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/archive.h"
#include "base/bounds.h"
#include "base/event_yield.h"
#include "base/run_log.h"
#include "base/scratch_file.h"
#include "base/text_util.h"
#include "base/timing.h"
#include "base/utf16_text.h"
#include "config/global_config.h"
#include "engine/download_retry.h"
#include "engine/failure_texts.h"
#include "engine/http_client.h"
#include "engine/updater.h"

namespace {

constexpr size_t kBlockSize = 4096;

std::string FileNameOf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

bool EndsWithZip(const std::string& url) {
  return url.size() >= 4 && UpperCase(url.substr(url.size() - 4)) == ".ZIP";
}

// Turns the last answer of a walk that found no 200 into a result.
int32_t Unanswered(long status, const std::string& url, std::string& errorText) {
  switch (status) {
    case 0:
    case 302:
    case 404:
      errorText = MissingFileText(url);
      return UpdateResult::FileMissing;
    case 301:
      errorText = MovedText(url);
      return UpdateResult::VersionRetired;
    case 505:
      errorText = kTooManyUpdatesText;
      return UpdateResult::TooManyUpdates;
    default:
      // The server was reached: the text says what it answered.
      errorText = UnexpectedStatusText(url, status);
      return UpdateResult::ConnectFailed;
  }
}

int32_t Failure(int32_t result, const std::string& text, std::string& errorText) {
  errorText = text;
  return result;
}

// The same for one try of a download: a function that sets the text and
// gives the try's outcome, and whether a later try may fare better.
auto TryFailure(std::string& errorText) {
  return [&errorText](int32_t result, const std::string& text, bool passing = false) {
    errorText = text;
    return TryOutcome{result, passing, -1};
  };
}

// The most whole seconds one body of `bytes` may take: the program's own pause
// after each block of it on top of the time bound, so that every file the
// size bound admits can arrive at that pace. A body without a length is
// allowed the pace of the largest it may be.
uint64_t MostSecondsFor(uint64_t bytes, Timing::ms blockPause) {
  constexpr uint64_t kNoLimit = 1ull << 40;
  const uint64_t blocks = bytes / kBlockSize + (bytes % kBlockSize != 0 ? 1 : 0);
  const uint64_t pauseMs = static_cast<uint64_t>(std::max<int64_t>(blockPause.count(), 0));
  if (pauseMs != 0 && blocks > kNoLimit / pauseMs) return kNoLimit;
  const uint64_t paced = (blocks * pauseMs + 999) / 1000;
  return std::min(kNoLimit, std::min(GetBounds().fileSeconds, kNoLimit) + paced);
}

}  // namespace

namespace {

// Notes a fetch in the run log: what was asked for (the plain form, the last
// of the list), where it went with its size, or the failure.
int32_t LogFetch(const std::vector<std::string>& urls, const std::string& destination, int32_t result,
                 const std::string& errorText) {
  const std::string asked =
      (urls.empty() ? std::string("(no server)") : urls.back()) + " into " + destination;
  if (result == UpdateResult::Ok) {
    std::error_code error;
    const auto size = std::filesystem::file_size(PathFromUtf8(destination), error);
    LogLine("fetched " + asked + " (" + (error ? std::string("?") : std::to_string(size)) + " bytes)");
  } else {
    LogLine("fetching " + asked + " failed, result " + std::to_string(result) + ": " + errorText);
  }
  return result;
}

}  // namespace

int32_t RVGameUpdater::Download(const std::vector<std::string>& urls, const std::string& destination,
                                const ProgressCallback& callback, std::string& errorText) {
  return LogFetch(urls, destination,
                  DownloadWithin(urls, destination, callback, errorText, GetBounds().fileBytes), errorText);
}

int32_t RVGameUpdater::DownloadText(const std::vector<std::string>& urls, const std::string& destination,
                                    const ProgressCallback& callback, std::string& errorText) {
  return LogFetch(urls, destination,
                  DownloadWithin(urls, destination, callback, errorText, GetBounds().textFileBytes),
                  errorText);
}

int32_t RVGameUpdater::DownloadSignature(const std::vector<std::string>& urls, const std::string& destination,
                                         const ProgressCallback& callback, std::string& errorText) {
  return LogFetch(urls, destination,
                  DownloadWithin(urls, destination, callback, errorText, GetBounds().signatureBytes),
                  errorText);
}

std::string RVGameUpdater::FileKeyOf(const std::string& url) const {
  const std::string fileBase = ServerBaseOf(fileServers, url);
  const std::string securityBase = ServerBaseOf(securityServers, url);
  return url.substr(std::max(fileBase.size(), securityBase.size()));
}

int32_t RVGameUpdater::DownloadWithin(const std::vector<std::string>& urls, const std::string& destination,
                                      const ProgressCallback& callback, std::string& errorText,
                                      uint64_t maxBytes) {
  // No URLs means no server of the group answered its probe.
  if (urls.empty()) return Failure(UpdateResult::ConnectFailed, kCouldNotConnectText, errorText);

  // A failure that may pass is tried again, on the next server of the list's
  // group, after a pause; a cut body is kept for the next try to continue.
  const bool fileGroup = !ServerBaseOf(fileServers, urls.back()).empty();
  ServerGroup& group = fileGroup ? fileServers : securityServers;
  const ProbeRule rule = fileGroup ? ProbeRule::AnyAnswer : ProbeRule::SuccessStatus;
  const Timing timing = GetTiming();
  const auto started = Now();
  PartialBody partial;
  std::vector<std::string> tried = urls;
  for (int retry = 0;; ++retry) {
    const TryOutcome outcome = TryOnce(tried, destination, callback, errorText, maxBytes, partial);
    if (!outcome.passing || retry >= timing.retries) return outcome.result;
    Timing::ms pause = BackOffPause(timing, retry);
    if (outcome.retryAfterSeconds >= 0) {
      // The server's own word, within the bound: asked to stay away longer,
      // this run does not come back.
      const int64_t most = timing.second.count() > 0 ? timing.retryAfterMax / timing.second : INT64_MAX;
      if (outcome.retryAfterSeconds > most) {
        LogLine("not trying " + tried.back() + " again: the server asks for a pause of " +
                std::to_string(outcome.retryAfterSeconds) + " s");
        return outcome.result;
      }
      pause = timing.second * outcome.retryAfterSeconds;
    }
    if (Now() - started + pause > timing.retryTotal) return outcome.result;
    LogLine("trying again in " + std::to_string(pause.count()) + " ms after: " + errorText +
            (partial.file ? " (" + std::to_string(partial.bytes) + " bytes kept)" : ""));
    // In slices of a second where a Cancel can be asked for, so that it
    // ends the download without sitting out the pause.
    Timing::ms left = pause;
    do {
      const Timing::ms slice = callback ? std::min(left, Timing::ms(1000)) : left;
      if (WaitThenCheck(slice, callback, errorText) != UpdateResult::Ok) return UpdateResult::Canceled;
      left -= slice;
    } while (left.count() > 0);
    if (outcome.retryAfterSeconds < 0)
      tried = UrlsOnNextServer(group, rule, tried, ProxyFromSetting(Config().GetProxy()));
  }
}

TryOutcome RVGameUpdater::TryOnce(const std::vector<std::string>& urls, const std::string& destination,
                                  const ProgressCallback& callback, std::string& errorText, uint64_t maxBytes,
                                  PartialBody& partial) {
  const std::string proxy = ProxyFromSetting(Config().GetProxy());
  const std::string userAgent = Config().GetPlatformTag();
  const Timing::ms answerTimeout = GetTiming().answerTimeout;
  const auto fail = TryFailure(errorText);

  std::unique_ptr<HttpTransfer> transfer;
  HttpTransfer::Answer answer = HttpTransfer::Answer::NoConnection;
  long status = 0;
  bool askedRange = false;
  bool refused = false;  // the last URL's server was asked and refused the connection
  std::string url;
  for (const std::string& candidate : urls) {
    url = candidate;
    status = 0;
    answer = HttpTransfer::Answer::NoConnection;
    refused = false;
    transfer.reset();  // the previous answer and its body are discarded
    // The rest of a body cut short is asked for from the same file only.
    askedRange = partial.Holds(FileKeyOf(url));
    HttpTransfer::Request request{url, userAgent, proxy, {}};
    if (askedRange) request.headers = partial.RangeHeaders();
    transfer = std::make_unique<HttpTransfer>(request);
    if (transfer->setup() == HttpTransfer::Setup::NoHandle)
      return fail(UpdateResult::ConnectFailed, kCouldNotConnectText);
    if (transfer->setup() == HttpTransfer::Setup::BadUrl) continue;
    answer = transfer->WaitForAnswer(answerTimeout);
    refused = answer == HttpTransfer::Answer::NoConnection;
    if (answer != HttpTransfer::Answer::Received) continue;
    status = transfer->Status();
    if (status == 200 || (askedRange && status == 206)) break;
  }

  if (status != 200 && !(askedRange && status == 206)) {
    // The last connection gets one more chance to answer or close.
    if (answer == HttpTransfer::Answer::Silent) answer = transfer->WaitForAnswer(answerTimeout);
    if (answer == HttpTransfer::Answer::NotHttp) return fail(UpdateResult::ConnectFailed, NotHttpText(url));
    if (answer != HttpTransfer::Answer::Received) {
      // A refused connection may be a server restarting; silence is not
      // waited for again.
      return fail(UpdateResult::TimedOut, TimedOutText(url),
                  refused && answer == HttpTransfer::Answer::NoConnection);
    }
    // The kept bytes do not fit what the server now has.
    if (askedRange && status == 416) partial.Drop();
    TryOutcome outcome{Unanswered(status, url, errorText),
                       IsPassingStatus(status) || (askedRange && status == 416), -1};
    if (status == 503 || status == 429) outcome.retryAfterSeconds = transfer->RetryAfterSeconds(UnixNow());
    return outcome;
  }

  errorText.clear();
  return ReceiveBody(*transfer, url, destination, callback, errorText, maxBytes, partial);
}

TryOutcome RVGameUpdater::ReceiveBody(HttpTransfer& transfer, const std::string& url,
                                      const std::string& destination, const ProgressCallback& callback,
                                      std::string& errorText, uint64_t maxBytes, PartialBody& partial) {
  const auto fail = TryFailure(errorText);
  // A 206 continues the kept bytes only when it is the rest of the same
  // version of the file; anything else starts the file over.
  const bool continued = transfer.Status() == 206;
  if (continued && !ContinuesPartial(transfer, partial)) {
    partial.Drop();
    return fail(UpdateResult::TransferFailed, kTransferFailedText, true);
  }
  const uint64_t offset = continued ? partial.bytes : 0;
  const std::string validator = continued ? partial.validator : ValidatorOf(transfer);
  std::unique_ptr<ScratchFile> kept = continued ? std::move(partial.file) : nullptr;
  partial.Drop();

  // A file announced larger than the bound is refused before its body.
  const int64_t announced = transfer.ContentLength();
  if (announced > 0 && static_cast<uint64_t>(announced) > maxBytes - std::min(offset, maxBytes))
    return fail(UpdateResult::TransferFailed, TooLargeText(url, maxBytes));

  if (callback) callback(Percent(), "Downloading " + FileNameOf(url));

  // A plain answer is received straight into a scratch file beside the
  // destination and renamed into place; an archive first goes to a temporary
  // file, from which its first entry is unpacked beside the destination.
  const bool archive = EndsWithZip(url);
  std::unique_ptr<ScratchFile> sink = kept      ? std::move(kept)
                                      : archive ? CreateTemporaryFile()
                                                : ScratchFile::CreateBeside(destination);
  if (!sink) return fail(UpdateResult::TransferFailed, kTransferFailedText);

  const Timing timing = GetTiming();
  const uint64_t minRate = GetBounds().minTransferRate;
  const uint64_t maxSeconds =
      MostSecondsFor(announced > 0 ? static_cast<uint64_t>(announced) : maxBytes, timing.blockPause);
  const auto start = Now();
  std::vector<char> block(kBlockSize);
  uint64_t received = 0;  // of this answer
  int emptyReads = 0;
  while (!transfer.AtEnd()) {
    if (callback && !callback(Percent(), "")) {
      return fail(UpdateResult::Canceled, kCanceledText);
    }
    const size_t count = transfer.Read(block.data(), block.size());
    received += count;
    // Without a length, or past a false one, the body is stopped at the bound.
    if (offset + received > maxBytes) return fail(UpdateResult::TransferFailed, TooLargeText(url, maxBytes));
    if (!sink->Write(block.data(), count)) {
      return fail(UpdateResult::TransferFailed, sink->DiskFull() ? DiskFullText(url) : kTransferFailedText);
    }
    // A read comes up empty when the head arrived before any of the body
    // (the first read); a wait then ends only on data, the end or silence.
    // Counting empty reads all the same bounds the loop should a transfer
    // ever report data that is not there: it ends as stalled, not spinning.
    if (count == 0 && ++emptyReads > 3) {
      return fail(UpdateResult::TransferStalled, kTransferFailedText);
    }
    // The silence bound restarts with every byte; the average rate does not,
    // so a trickle ends too, and the total time ends a body that keeps just
    // above both.
    const auto elapsed = Now() - start;
    if (!transfer.AtEnd() && elapsed >= std::chrono::seconds(static_cast<int64_t>(maxSeconds)))
      return fail(UpdateResult::TransferFailed, TooLongText(url, maxSeconds));
    if (elapsed >= timing.transferGrace && !transfer.AtEnd() &&
        static_cast<double>(received) <
            static_cast<double>(minRate) * std::chrono::duration<double>(elapsed).count()) {
      return fail(UpdateResult::TransferFailed, TooSlowText(url, minRate));
    }
    if (!transfer.WaitForData(timing.bodySilence)) {
      return fail(UpdateResult::TransferFailed, kTransferFailedText);
    }
    YieldToEvents();
    Wait(timing.blockPause);
    YieldToEvents();
  }
  // A body cut short of its announced length, or broken off by a reset, is
  // not the file; what arrived of it is kept for the next try when the
  // answer named a validator to ask for the rest with.
  if (transfer.Failed()) {
    if (!validator.empty() && offset + received > 0) {
      partial.key = FileKeyOf(url);
      partial.file = std::move(sink);
      partial.bytes = offset + received;
      partial.validator = validator;
    }
    return fail(UpdateResult::TransferFailed, kTransferFailedText, true);
  }

  std::unique_ptr<ScratchFile> body;  // the archive, when the answer is one
  std::unique_ptr<ScratchFile> stored;
  if (archive) {
    body = std::move(sink);
    stored = ScratchFile::CreateBeside(destination);
  } else {
    stored = std::move(sink);
  }
  if (!stored) return fail(UpdateResult::TransferFailed, kTransferFailedText);
  if (body) {
    if (!body->Close()) {
      return fail(UpdateResult::TransferFailed, body->DiskFull() ? DiskFullText(url) : kTransferFailedText);
    }
    stored->Close();
    ExtractLimits limits;
    limits.maxBytes = std::min(maxBytes, GetBounds().expandedBytes);
    if (callback) limits.keepGoing = [this, &callback] { return callback(Percent(), ""); };
    switch (ExtractFirstEntry(body->path(), stored->path(), limits)) {
      case ExtractResult::kOk:
        break;
      case ExtractResult::kNotArchive:
        return fail(UpdateResult::ArchiveInvalid, NotAnArchiveText(url));
      case ExtractResult::kTooLarge:
        return fail(UpdateResult::ArchiveInvalid, EntryTooLargeText(url, limits.maxBytes));
      case ExtractResult::kCanceled:
        return fail(UpdateResult::Canceled, kCanceledText);
      case ExtractResult::kDiskFull:
        return fail(UpdateResult::TransferFailed, DiskFullText(url));
      case ExtractResult::kWriteFailed:
        return fail(UpdateResult::TransferFailed, kTransferFailedText);
    }
  }
  if (!stored->MoveTo(destination)) {
    return fail(UpdateResult::TransferFailed, stored->DiskFull() ? DiskFullText(url) : kTransferFailedText);
  }
  return TryOutcome{UpdateResult::Ok, false, -1};
}
