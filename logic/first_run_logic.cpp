// The first-run fetch of the global configuration file.
#include <cstdio>
#include <memory>
#include <new>

#include <wx/filefn.h>
#include <wx/log.h>

#include "base/text_lines.h"
#include "config/session.h"
#include "engine/updater.h"
#include "logic/run_lock_logic.h"
#include "logic/startup_logic.h"

bool StartupHost::FetchProgress(int, const std::string&) { return true; }

bool FetchOnFirstRun(StartupHost& host) {
  GlobalConfig& config = host.GetSession().Config();
  RunLock lock;
  if (!TakeRunLock(config, lock)) {
    host.ShowTitledMessage(RunLockFailureOf(lock).text, RunLockFailureOf(lock).caption, MessageKind::Error);
    host.EndAfterError(kStatusLockHeld);
    return false;
  }
  if (IsExistingFile(kGlobalConfigFileName)) {
    // Another copy fetched it while this one waited for the lock.
    std::string ignored;
    config.Load(kGlobalConfigFileName, ignored);
    config.LoadUserGameList(kUserGameListFileName);
    return true;
  }
  std::unique_ptr<RVGameUpdater> updater(new (std::nothrow) RVGameUpdater(host.GetSession()));
  if (!updater) {
    std::fputs(kNoUpdaterLine, stdout);
    host.End(0);
    return false;
  }
  const std::vector<std::string> urls = updater->BuildSecurityUrlList(kGlobalConfigServerPath);
  host.BeginFetchProgress();
  updater->SetProgress(0);
  std::string errorText;
  // The dialog's Cancel button must work: the fetch reports into it and
  // stops when it is pressed.
  const ProgressCallback progress = [&host](int percent, const std::string& text) {
    return host.FetchProgress(percent, text);
  };
  const int32_t result =
      updater->DownloadSignedText(kGlobalConfigServerPath, urls, kGlobalConfigFileName, progress, errorText);
  host.EndFetchProgress();
  if (result != UpdateResult::Ok) {
    // The file was absent before; whatever a failed fetch left must go, so
    // that the next start is again a first run.
    {
      wxLogNull quiet;
      wxRemoveFile(kGlobalConfigFileName);
    }
    host.ShowNotice(errorText, MessageKind::Error);
    host.EndAfterError(kStatusUpdateFailed);
    return false;
  }
  config.globalConfigFetched = true;
  updater.reset();
  std::string ignored;
  config.Load(kGlobalConfigFileName, ignored);
  config.LoadUserGameList(kUserGameListFileName);
  return true;
}
