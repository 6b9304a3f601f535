// Replacing the running program with a newer published build: download it
// under a second name, check its digest, and start it with this process's
// arguments. The new build copies itself over the program at start-up.
//
// A chain of starts updates at most once to a given published version:
// before starting the new build the self-update records that version in the
// environment, which the new build and the program it restarts inherit. When
// the restarted program is offered that version (or an older one) again, its
// build still reports an older version than the published one (a build
// published under the wrong version, or one that did not take its place),
// and fetching it again would repeat for ever: the self-update fails instead.
// A later release (a greater version) is fetched as usual. The version is
// compared once and then removed from the environment, so that nothing this
// program starts later, nor a later attempt of its own, inherits a refusal
// meant for this one restart.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/process.h"
#include "base/system_calls.h"
#include "base/timing.h"
#include "base/utf16_text.h"
#include "config/global_config.h"
#include "config/session.h"
#include "engine/updater.h"

namespace {

const char kArchiveName[] = "rvinstnew.zip";
const char kCheckingText[] = "Checking MD5...";
const char kRestartingText[] = "Restarting RV Setup...";
const char kMismatchText[] = "The MD5 of the Downloaded RVSetup is incorrect; not updating...";

const char kUpdatedToVariable[] = "RVSETUP_SELF_UPDATED_TO";

// The published version a self-update of this chain of starts went to; 0
// when none did.
long UpdatedTo() {
  const char* value = std::getenv(kUpdatedToVariable);
  return value ? std::strtol(value, nullptr, 10) : 0;
}

std::string StillOlderText(const GlobalConfig& config) {
  return "ERROR:  The newly installed RVSetup still reports version " +
         std::to_string(config.GetOwnVersion()) + ", older than the published version " +
         std::to_string(config.latestSetupVersion) + "; not updating again.";
}

std::string NotStartedText(const std::string& reason) {
  return "ERROR:  The downloaded RVSetup could not be started (" + reason + ").  It was removed.";
}

// "downloads/<letter>/<flavour>/rvsetup_<version>.zip": the build of the
// same kind as this one (with windows or console-only).
std::string SetupServerPath(const GlobalConfig& config, const std::string& flavour) {
  char path[64];
  std::snprintf(path, sizeof path, "downloads/%c/", config.platformLetter);
  return path + flavour + "/rvsetup_" + std::to_string(config.latestSetupVersion) + ".zip";
}

// Where the gauge stands during the self-update's steps.
constexpr int kStepPercent = 90;

void Report(const ProgressCallback& callback, const char* text) {
  if (callback) callback(kStepPercent, text);
}

}  // namespace

int32_t RVGameUpdater::SelfUpdate(const ProgressCallback& callback, std::string& errorText) {
  GlobalConfig& config = Config();
  if (!config.NewerSetupAvailable()) return UpdateResult::Ok;
  const long updatedTo = UpdatedTo();
  RemoveEnvironmentValue(kUpdatedToVariable);
  if (updatedTo >= config.latestSetupVersion) {
    errorText = StillOlderText(config);
    return UpdateResult::SelfUpdateFailed;
  }

  const std::string newFile = "rvinstnew." + config.GetExecutableExtension();
  const std::vector<std::string> urls = BuildSecurityUrlList(SetupServerPath(config, session_.Flavour()));
  const int32_t downloaded = Download(urls, newFile, callback, errorText);
  RemoveFile(kArchiveName);
  if (downloaded != UpdateResult::Ok) return downloaded;

  Report(callback, kCheckingText);
  if (WaitThenCheck(GetTiming().setupStepPause, callback, errorText, kStepPercent) != UpdateResult::Ok) {
    RemoveFile(newFile);
    return UpdateResult::Canceled;
  }

  // The file stays open from the digest check to the start: what starts is
  // what was checked, whatever happens to the name in between.
  std::error_code ec;
  const std::string newPath =
      Utf8FromPath(std::filesystem::current_path(ec)) + config.PathSeparator() + newFile;
  bool accepted = false;
  bool canceled = false;
  std::string reason;
  {
    const ProgramFile program(newPath);
    const SetupKind kind =
        session_.Flavour() == kConsoleFlavour ? SetupKind::kConsoleOnly : SetupKind::kWindow;
    accepted = config.AcceptsSetupDigest(program.Digest(), kind);
    if (accepted) {
      Report(callback, kRestartingText);
      canceled =
          WaitThenCheck(GetTiming().setupStepPause, callback, errorText, kStepPercent) != UpdateResult::Ok;
    }
    if (accepted && !canceled) {
      SetEnvironmentValue(kUpdatedToVariable, std::to_string(config.latestSetupVersion));
      if (program.Start(session_.Arguments(), reason)) {
        EndProcess(0);
        return UpdateResult::Ok;
      }
      // Not started: a later attempt in this process may fetch it again.
      RemoveEnvironmentValue(kUpdatedToVariable);
    }
  }
  if (accepted) {
    // A build that cannot start (or that the user stopped from starting)
    // must not stay behind to be mistaken for a finished update. Removed
    // once closed: Windows does not delete a file that is held open.
    RemoveFile(newFile);
    if (canceled) return UpdateResult::Canceled;
    errorText = NotStartedText(reason);
    return UpdateResult::SelfUpdateFailed;
  }

  Report(callback, kMismatchText);
  config.globalConfigFetched = false;
  RemoveFile(kArchiveName);
  RemoveFile(newFile);
  Wait(GetTiming().setupMismatchNotice);
  errorText = kMismatchText;
  return UpdateResult::SetupDigestMismatch;
}
