// Signed configuration and security-information files: the file and its
// ".minisig" are received into this run's own temporary directory, judged
// there, and only an accepted file is copied to its destination.
#include <memory>

#include "base/run_log.h"
#include "base/scratch_file.h"
#include "base/timing.h"
#include "engine/failure_texts.h"
#include "engine/signature_policy.h"
#include "engine/updater.h"

namespace {

int32_t Refuse(const std::string& url, const std::string& why, std::string& errorText) {
  errorText = SignatureRefusedText(url, why);
  LogLine("refused " + url + ": " + why);
  return UpdateResult::SignatureRefused;
}

// A download's error text as a part of another sentence: without its
// "ERROR:", its advice to try again and its final full stop.
std::string AsPart(std::string text) {
  if (text.rfind("ERROR:", 0) == 0) {
    const size_t start = text.find_first_not_of(' ', 6);
    text = start == std::string::npos ? std::string() : text.substr(start);
  }
  const std::string advice = "  Please try again later.";
  if (text.size() >= advice.size() && text.compare(text.size() - advice.size(), advice.size(), advice) == 0)
    text.resize(text.size() - advice.size());
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::unique_ptr<ScratchFile> ClosedTemporaryFile() {
  std::unique_ptr<ScratchFile> file = CreateTemporaryFile();
  if (file && !file->Close()) file.reset();
  return file;
}

}  // namespace

int32_t RVGameUpdater::DownloadSignedText(const std::string& serverPath, const std::vector<std::string>& urls,
                                          const std::string& destination, const ProgressCallback& callback,
                                          std::string& errorText, int64_t signedAtLeast) {
  const TrustedKeys trusted = LoadTrustedKeys();
  if (!trusted.Pinned()) return DownloadText(urls, destination, callback, errorText);
  // The plain URL of the server that answers (the ".zip" form comes first).
  const std::string url = urls.empty() ? serverPath : urls.back();
  if (!trusted.problem.empty()) return Refuse(url, trusted.problem, errorText);

  // A static server cannot hand out a file and its signature as one: while
  // a mirror is republished, a run may get one of the pair old and the other
  // new, or the file before its first signature. A pair that disagrees so is
  // fetched once more, after a short wait, before it is refused; nothing of
  // the refused pair is used or remembered.
  constexpr int kPairFetches = 2;
  const std::string signatureUrl = url + ".minisig";  // the signature covers the unpacked file
  SignedRecord record(SignedRecord::DefaultFile(Config()));
  std::unique_ptr<ScratchFile> received;
  SignatureVerdict verdict;
  for (int fetch = 1;; ++fetch) {
    received = ClosedTemporaryFile();
    std::unique_ptr<ScratchFile> signature = ClosedTemporaryFile();
    if (!received || !signature) {
      errorText = kTransferFailedText;
      return UpdateResult::TransferFailed;
    }
    int32_t result = DownloadText(urls, received->path(), callback, errorText);
    if (result != UpdateResult::Ok) return result;

    std::string signatureError;
    result = DownloadSignature({signatureUrl}, signature->path(), callback, signatureError);
    if (result == UpdateResult::Canceled) {
      errorText = signatureError;
      return result;
    }
    std::string why;
    bool torn = false;
    if (result == UpdateResult::FileMissing) {
      why = "no signature \"" + signatureUrl + "\" is published beside it";
      torn = true;
    } else if (result != UpdateResult::Ok) {
      why = "its signature could not be fetched (" + AsPart(signatureError) + ")";
    } else {
      verdict = JudgeSignedFile(trusted, record, serverPath, received->path(), signature->path(), UnixNow(),
                                signedAtLeast);
      if (verdict.accepted) break;
      why = verdict.why;
      torn = verdict.torn;
    }
    if (!torn || fetch == kPairFetches) return Refuse(url, why, errorText);
    LogLine("refused " + url + " for now: " + why + "; fetching it and its signature once more");
    Wait(GetTiming().signedPairRetry);
  }

  // Remembered before the file is used: a record that cannot be written
  // would let an older signed file in on the next run.
  std::string reason;
  if (!record.Note(verdict.keyId, serverPath, verdict.claim.timestamp, reason))
    return Refuse(url,
                  "its time stamp could not be remembered in \"" + record.FileName() + "\" (" + reason + ")",
                  errorText);

  std::unique_ptr<ScratchFile> stored = ScratchFile::CreateBeside(destination);
  if (!stored || !stored->AppendFile(received->path()) || !stored->MoveTo(destination)) {
    errorText = kTransferFailedText;
    return UpdateResult::TransferFailed;
  }
  LogLine("accepted " + url + ": signed by " + verdict.keyId + " at " + UtcText(verdict.claim.timestamp));
  errorText.clear();
  return UpdateResult::Ok;
}
