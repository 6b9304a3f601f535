// One update run: the global configuration, the program itself, the security
// information, and then every configured game that needs newer modules.
#include "base/text_lines.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "config/module_reading.h"
#include "engine/failure_texts.h"
#include "engine/updater.h"

namespace {

const char kNewVersionNotice[] = "A new version of RVSetup is available.  Updating now...";

// Fills `game` from the first up-to-date entry of the same game, if any.
void CopyFromTwins(RVGameUpdater& updater, ConfiguredGame& game, const ProgressCallback& callback,
                   int share) {
  for (const auto& twin : GetGlobalConfig().configuredGames) {
    if (twin.get() == &game || twin->abbreviation != game.abbreviation) continue;
    if (twin->NeedsUpdate() || !game.NeedsUpdate()) continue;
    // Only an outcome: a failed copy leaves the download to UpdateGame, and
    // its text must not outlive this step.
    std::string ignored;
    updater.CopyFromTwin(game, twin.get(), callback, share, ignored);
  }
}

}  // namespace

// The global configuration: fetched once per process while the file exists,
// then (re)loaded on every run.
int32_t RVGameUpdater::FetchGlobalConfig(const ProgressCallback& callback, std::string& errorText) {
  GlobalConfig& config = GetGlobalConfig();
  // The servers are probed on every run, even when nothing is fetched.
  const std::vector<std::string> urls = BuildSecurityUrlList(kGlobalConfigServerPath);
  if (!IsExistingFile(kGlobalConfigFileName) || !config.globalConfigFetched) {
    const int32_t result =
        DownloadSignedText(kGlobalConfigServerPath, urls, kGlobalConfigFileName, callback, errorText);
    if (result != UpdateResult::Ok) return result;
    config.globalConfigFetched = true;
  }
  const int32_t result = config.Load(kGlobalConfigFileName, errorText);
  if (result != UpdateResult::Ok) return result;
  // The list was read at start-up against the configuration then on disk,
  // which may have been damaged or older: its games unknown then are
  // entries from now on, and this run updates them.
  ReadInstalledVersionsOf(config.AdoptKeptGameLines());
  return result;
}

int32_t RVGameUpdater::RunUpdate(const ProgressCallback& callback, std::string& errorText) {
  GlobalConfig& config = GetGlobalConfig();
  errorText.clear();
  skippedGames.clear();

  int32_t result = FetchGlobalConfig(callback, errorText);
  if (result != UpdateResult::Ok) return result;

  if (config.NewerSetupAvailable()) {
    if (callback) callback(0, kNewVersionNotice);
    result = WaitThenCheck(GetTiming().newVersionNotice, callback, errorText, 0);
    if (result != UpdateResult::Ok) return result;
    result = SelfUpdate(callback, errorText);
    // A successful self-update has ended the process.
    if (result == UpdateResult::Ok) return result;
    config.globalConfigFetched = false;
    // Stopped by the user, the self-update has not failed.
    if (result == UpdateResult::Canceled) return result;
    return UpdateResult::SelfUpdateFailed;
  }

  result = FetchSecurityInformation(callback, errorText);
  if (result != UpdateResult::Ok) return result;
  config.globalConfigFetched = true;

  // The list is not changed during the run: only its entries' files are.
  const auto& games = config.configuredGames;
  int needing = 0;
  for (const auto& game : games) needing += game->NeedsUpdate() ? 1 : 0;
  if (needing == 0) return UpdateResult::NothingToUpdate;

  const int share = 100 / static_cast<int>(games.size());
  for (const auto& game : games) {
    CopyFromTwins(*this, *game, callback, share);
    if (game->NeedsUpdate()) {
      result = UpdateGame(*game, callback, share, errorText);
      // A game that is not supported, or whose directory is missing (a drive
      // not mounted), stops only itself: the other games are updated.
      if (result == UpdateResult::GameNotSupported || result == UpdateResult::GamePathMissing)
        skippedGames.push_back({game->index, game->abbreviation, game->path, errorText, result});
      else if (result != UpdateResult::Ok)
        return result;
      const int32_t check = WaitThenCheck(GetTiming().afterGameUpdate, callback, errorText);
      if (check != UpdateResult::Ok) return check;
    } else {
      AddProgress(static_cast<float>(share));
      if (callback) callback(Percent(), "Done updating " + game->abbreviation);
    }
  }
  SetProgress(100);
  errorText.clear();
  if (skippedGames.empty()) return UpdateResult::Ok;
  // The run went on past a skipped or failed game, but it must not pass for
  // a run that brought every game up to date. A failed game asks the user to
  // act, so its result outranks the skip.
  result = UpdateResult::GamesSkipped;
  for (const SkippedGame& game : skippedGames) {
    const std::string line = game.Failed() ? FailedGameText(game.abbreviation, game.path, game.text)
                                           : SkippedGameText(game.abbreviation, game.path, game.text);
    errorText += (errorText.empty() ? "" : "\n") + line;
    if (game.Failed() && result == UpdateResult::GamesSkipped) result = game.result;
  }
  return result;
}
