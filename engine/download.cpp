#include <algorithm>
#include <chrono>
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

int32_t RVGameUpdater::DownloadWithin(const std::vector<std::string>& urls, const std::string& destination,
                                      const ProgressCallback& callback, std::string& errorText,
                                      uint64_t maxBytes) {
  // No URLs means no server of the group answered its probe.
  if (urls.empty()) return Failure(UpdateResult::ConnectFailed, kCouldNotConnectText, errorText);

  const std::string proxy = ProxyFromSetting(GetGlobalConfig().GetProxy());
  const std::string userAgent = GetGlobalConfig().GetPlatformTag();
  const Timing::ms answerTimeout = GetTiming().answerTimeout;

  std::unique_ptr<HttpTransfer> transfer;
  HttpTransfer::Answer answer = HttpTransfer::Answer::NoConnection;
  long status = 0;
  std::string url;
  for (const std::string& candidate : urls) {
    url = candidate;
    status = 0;
    answer = HttpTransfer::Answer::NoConnection;
    transfer.reset();  // the previous answer and its body are discarded
    transfer = std::make_unique<HttpTransfer>(HttpTransfer::Request{url, userAgent, proxy});
    if (transfer->setup() == HttpTransfer::Setup::NoHandle)
      return Failure(UpdateResult::ConnectFailed, kCouldNotConnectText, errorText);
    if (transfer->setup() == HttpTransfer::Setup::BadUrl) continue;
    answer = transfer->WaitForAnswer(answerTimeout);
    if (answer != HttpTransfer::Answer::Received) continue;
    status = transfer->Status();
    if (status == 200) break;
  }

  if (status != 200) {
    // The last connection gets one more chance to answer or close.
    if (answer == HttpTransfer::Answer::Silent) answer = transfer->WaitForAnswer(answerTimeout);
    if (answer == HttpTransfer::Answer::NotHttp)
      return Failure(UpdateResult::ConnectFailed, NotHttpText(url), errorText);
    if (answer != HttpTransfer::Answer::Received) {
      errorText = TimedOutText(url);
      return UpdateResult::TimedOut;
    }
    return Unanswered(status, url, errorText);
  }

  errorText.clear();
  return ReceiveBody(*transfer, url, destination, callback, errorText, maxBytes);
}

int32_t RVGameUpdater::ReceiveBody(HttpTransfer& transfer, const std::string& url,
                                   const std::string& destination, const ProgressCallback& callback,
                                   std::string& errorText, uint64_t maxBytes) {
  // A file announced larger than the bound is refused before its body.
  const int64_t announced = transfer.ContentLength();
  if (announced > 0 && static_cast<uint64_t>(announced) > maxBytes)
    return Failure(UpdateResult::TransferFailed, TooLargeText(url, maxBytes), errorText);

  if (callback) callback(Percent(), "Downloading " + FileNameOf(url));

  // A plain answer is received straight into a scratch file beside the
  // destination and renamed into place; an archive first goes to a temporary
  // file, from which its first entry is unpacked beside the destination.
  const bool archive = EndsWithZip(url);
  std::unique_ptr<ScratchFile> stored = ScratchFile::CreateBeside(destination);
  if (!stored) return Failure(UpdateResult::TransferFailed, kTransferFailedText, errorText);
  std::unique_ptr<ScratchFile> body = archive ? CreateTemporaryFile() : nullptr;
  if (archive && !body) return Failure(UpdateResult::TransferFailed, kTransferFailedText, errorText);
  ScratchFile& sink = archive ? *body : *stored;

  const Timing timing = GetTiming();
  const uint64_t minRate = GetBounds().minTransferRate;
  const uint64_t maxSeconds =
      MostSecondsFor(announced > 0 ? static_cast<uint64_t>(announced) : maxBytes, timing.blockPause);
  const auto start = Now();
  std::vector<char> block(kBlockSize);
  uint64_t received = 0;
  int emptyReads = 0;
  while (!transfer.AtEnd()) {
    if (callback && !callback(Percent(), "")) {
      return Failure(UpdateResult::Canceled, kCanceledText, errorText);
    }
    const size_t count = transfer.Read(block.data(), block.size());
    received += count;
    // Without a length, or past a false one, the body is stopped at the bound.
    if (received > maxBytes)
      return Failure(UpdateResult::TransferFailed, TooLargeText(url, maxBytes), errorText);
    if (!sink.Write(block.data(), count)) {
      return Failure(UpdateResult::TransferFailed, sink.DiskFull() ? DiskFullText(url) : kTransferFailedText,
                     errorText);
    }
    // A read comes up empty when the head arrived before any of the body
    // (the first read); a wait then ends only on data, the end or silence.
    // Counting empty reads all the same bounds the loop should a transfer
    // ever report data that is not there: it ends as stalled, not spinning.
    if (count == 0 && ++emptyReads > 3) {
      return Failure(UpdateResult::TransferStalled, kTransferFailedText, errorText);
    }
    // The silence bound restarts with every byte; the average rate does not,
    // so a trickle ends too, and the total time ends a body that keeps just
    // above both.
    const auto elapsed = Now() - start;
    if (!transfer.AtEnd() && elapsed >= std::chrono::seconds(static_cast<int64_t>(maxSeconds)))
      return Failure(UpdateResult::TransferFailed, TooLongText(url, maxSeconds), errorText);
    if (elapsed >= timing.transferGrace && !transfer.AtEnd() &&
        static_cast<double>(received) <
            static_cast<double>(minRate) * std::chrono::duration<double>(elapsed).count()) {
      return Failure(UpdateResult::TransferFailed, TooSlowText(url, minRate), errorText);
    }
    if (!transfer.WaitForData(timing.bodySilence)) {
      return Failure(UpdateResult::TransferFailed, kTransferFailedText, errorText);
    }
    YieldToEvents();
    Wait(timing.blockPause);
    YieldToEvents();
  }
  // A body cut short of its announced length, or broken off by a reset, is
  // not the file.
  if (transfer.Failed()) return Failure(UpdateResult::TransferFailed, kTransferFailedText, errorText);

  if (archive) {
    if (!body->Close()) {
      return Failure(UpdateResult::TransferFailed, body->DiskFull() ? DiskFullText(url) : kTransferFailedText,
                     errorText);
    }
    stored->Close();
    ExtractLimits limits;
    limits.maxBytes = std::min(maxBytes, GetBounds().expandedBytes);
    if (callback) limits.keepGoing = [this, &callback] { return callback(Percent(), ""); };
    switch (ExtractFirstEntry(body->path(), stored->path(), limits)) {
      case ExtractResult::kOk:
        break;
      case ExtractResult::kNotArchive:
        return Failure(UpdateResult::ArchiveInvalid, NotAnArchiveText(url), errorText);
      case ExtractResult::kTooLarge:
        return Failure(UpdateResult::ArchiveInvalid, EntryTooLargeText(url, limits.maxBytes), errorText);
      case ExtractResult::kCanceled:
        return Failure(UpdateResult::Canceled, kCanceledText, errorText);
      case ExtractResult::kDiskFull:
        return Failure(UpdateResult::TransferFailed, DiskFullText(url), errorText);
      case ExtractResult::kWriteFailed:
        return Failure(UpdateResult::TransferFailed, kTransferFailedText, errorText);
    }
  }
  if (!stored->MoveTo(destination)) {
    return Failure(UpdateResult::TransferFailed, stored->DiskFull() ? DiskFullText(url) : kTransferFailedText,
                   errorText);
  }
  return UpdateResult::Ok;
}
