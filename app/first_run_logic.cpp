// The first-run fetch of the global configuration file.
#include <cstdio>
#include <memory>
#include <new>

#include <wx/filefn.h>
#include <wx/log.h>

#include "app/startup_logic.h"
#include "config/global_config.h"
#include "engine/updater.h"

bool StartupHost::FetchProgress(int, const std::string&) { return true; }

bool FetchOnFirstRun(StartupHost& host) {
  std::unique_ptr<RVGameUpdater> updater(new (std::nothrow) RVGameUpdater());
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
  const int32_t result = updater->DownloadText(urls, kGlobalConfigFileName, progress, errorText);
  host.EndFetchProgress();
  if (result != UpdateResult::Ok) {
    // The file was absent before; whatever a failed fetch left must go, so
    // that the next start is again a first run.
    {
      wxLogNull quiet;
      wxRemoveFile(kGlobalConfigFileName);
    }
    host.ShowNotice(errorText);
    host.End(0);
    return false;
  }
  GlobalConfig& config = GetGlobalConfig();
  config.globalConfigFetched = true;
  updater.reset();
  std::string ignored;
  config.Load(kGlobalConfigFileName, ignored);
  config.LoadUserGameList(kUserGameListFileName);
  return true;
}
