// Replacing the running program with a newer published build: download it
// under a second name, check its digest, and start it with this process's
// arguments. The new build copies itself over the program at start-up.
#include <cstdio>
#include <filesystem>

#include "base/process.h"
#include "base/system_calls.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "engine/updater.h"

namespace {

const char kArchiveName[] = "rvinstnew.zip";
const char kCheckingText[] = "Checking MD5...";
const char kRestartingText[] = "Restarting RV Setup...";
const char kMismatchText[] = "The MD5 of the Downloaded RVSetup is incorrect; not updating...";

std::string NotStartedText(const std::string& reason) {
  return "ERROR:  The downloaded RVSetup could not be started (" + reason + ").  It was removed.";
}

// "downloads/<letter>/gui/rvsetup_<version>.zip"
std::string SetupServerPath(const GlobalConfig& config) {
  char path[64];
  std::snprintf(path, sizeof path, "downloads/%c/%s/rvsetup_%d", config.platformLetter, "gui",
                static_cast<int>(config.latestSetupVersion));
  return std::string(path) + ".zip";
}

void Report(const ProgressCallback& callback, const char* text) {
  if (callback) callback(90, text);
}

}  // namespace

int32_t RVGameUpdater::SelfUpdate(const ProgressCallback& callback, std::string& errorText) {
  GlobalConfig& config = GetGlobalConfig();
  if (!config.NewerSetupAvailable()) return UpdateResult::Ok;

  const std::string newFile = "rvinstnew." + config.GetExecutableExtension();
  const std::vector<std::string> urls = BuildSecurityUrlList(SetupServerPath(config));
  const int32_t downloaded = Download(urls, newFile, callback, errorText);
  RemoveFile(kArchiveName);
  if (downloaded != UpdateResult::Ok) return downloaded;

  Report(callback, kCheckingText);
  Wait(GetTiming().setupStepPause);

  // The file stays open from the digest check to the start: what starts is
  // what was checked, whatever happens to the name in between.
  std::error_code ec;
  const std::string newPath = std::filesystem::current_path(ec).string() + config.PathSeparator() + newFile;
  bool accepted = false;
  std::string reason;
  {
    const ProgramFile program(newPath);
    accepted = config.AcceptsSetupDigest(program.Digest());
    if (accepted) {
      Report(callback, kRestartingText);
      Wait(GetTiming().setupStepPause);
      if (program.Start(ProgramArguments(), reason)) {
        EndProcess(0);
        return UpdateResult::Ok;
      }
    }
  }
  if (accepted) {
    // A build that cannot start must not stay behind to be mistaken for a
    // finished update. Removed once closed: Windows does not delete a file
    // that is held open.
    RemoveFile(newFile);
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
