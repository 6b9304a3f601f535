// One update run: the global configuration, the program itself, the security
// information, and then every configured game that needs newer modules.
#include <algorithm>

#include "base/file_identity.h"
#include "base/file_users.h"
#include "base/run_log.h"
#include "base/text_lines.h"
#include "base/timing.h"
#include "config/game_holds.h"
#include "config/global_config.h"
#include "config/module_names.h"
#include "config/module_reading.h"
#include "config/session.h"
#include "config/update_plan.h"
#include "engine/failure_texts.h"
#include "engine/updater.h"

namespace {

const char kNewVersionNotice[] = "A new version of RVSetup is available.  Updating now...";

// The plan of one entry as the files are now, decided together with the
// other entries of its game (the twins it may be filled from), which earlier
// steps of the run may have brought up to date. `twins` receives them.
GamePlan PlanEntry(const GlobalConfig& config, const GameHolds& holds, ConfiguredGame& game,
                   std::vector<ConfiguredGame*>& twins) {
  std::vector<ConfiguredGame*> entries{&game};
  for (const auto& other : config.configuredGames)
    if (other.get() != &game && other->abbreviation == game.abbreviation) entries.push_back(other.get());
  std::vector<InstalledGame> states;
  for (const ConfiguredGame* entry : entries) states.push_back(InstalledGameOf(config, *entry, holds));
  GamePlan plan = PlanUpdate(states, PlanRulesOf(config)).front();
  twins.clear();
  for (size_t twin : plan.twins) twins.push_back(entries[twin]);
  return plan;
}

// Fills `game` from the up-to-date entries of the same game, as far as they
// hold what is published; `plan` receives what is left to fetch. Ok, or
// ModuleInUse (with its text) when a running program holds a file of the game.
int32_t CopyFromTwins(RVGameUpdater& updater, const GameHolds& holds, ConfiguredGame& game,
                      const ProgressCallback& callback, int share, GamePlan& plan, std::string& errorText) {
  const GlobalConfig& config = updater.Config();
  std::vector<ConfiguredGame*> twins;
  plan = PlanEntry(config, holds, game, twins);
  std::vector<ConfiguredGame*> unused;
  for (ConfiguredGame* twin : twins) {
    if (!plan.Waits()) break;
    // Any other failure leaves the download to UpdateGame, and its text
    // must not outlive this step.
    std::string text;
    if (updater.CopyFromTwin(game, twin, plan, callback, share, text) == UpdateResult::ModuleInUse) {
      errorText = text;
      return UpdateResult::ModuleInUse;
    }
    plan = PlanEntry(config, holds, game, unused);
  }
  return UpdateResult::Ok;
}

// The game's installed module files as they are now, by device and file
// number: after the install, those whose number changed were replaced, and a
// running program that maps one of the old numbers still runs the old module.
std::vector<FileKey> ModuleFileKeys(const GlobalConfig& config, const ConfiguredGame& game) {
  const GameLayout layout = GameLayoutFor(game.path, config.PathSeparator());
  std::vector<FileKey> keys;
  for (const ModuleFile& file : kModuleFiles) {
    FileIdentity identity;
    if (ReadFileIdentity(layout.modules + file.name + "." + config.GetLibraryExtension(), identity))
      keys.push_back({identity.device, identity.inode});
  }
  return keys;
}

std::vector<FileUser> UsersOfReplacedModules(const std::vector<FileKey>& before,
                                             const std::vector<FileKey>& after) {
  std::vector<FileKey> replaced;
  for (const FileKey& key : before)
    if (std::find(after.begin(), after.end(), key) == after.end()) replaced.push_back(key);
  return FindFileUsers(replaced);
}

}  // namespace

// The global configuration: fetched once per process while the file exists,
// then (re)loaded on every run.
int32_t RVGameUpdater::FetchGlobalConfig(const ProgressCallback& callback, std::string& errorText) {
  GlobalConfig& config = Config();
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
  ReadInstalledVersionsOf(config, config.AdoptKeptGameLines(), &session_.Written());
  return result;
}

int32_t RVGameUpdater::RunUpdate(const ProgressCallback& callback, std::string& errorText) {
  GlobalConfig& config = Config();
  errorText.clear();
  skippedGames.clear();
  heldGames.clear();
  restartGames.clear();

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

  GameHolds holds(config.IsWindows());
  result = LoadGameHolds(holds, errorText);
  if (result != UpdateResult::Ok) return result;

  // The list is not changed during the run: only its entries' files are.
  const auto& games = config.configuredGames;
  const std::vector<GamePlan> plans = PlanConfiguredGames(config, holds);
  int needing = 0;
  for (size_t i = 0; i < plans.size(); ++i) {
    needing += plans[i].Waits() ? 1 : 0;
    if (plans[i].OnlyHeldWait())
      heldGames.push_back({games[i]->index, games[i]->abbreviation, games[i]->path, HeldKindsText(plans[i])});
  }
  if (needing == 0) return UpdateResult::NothingToUpdate;

  const int share = 100 / static_cast<int>(games.size());
  for (const auto& game : games) {
    // Taken before any file of the game changes, the copies from its twins
    // included.
    const std::vector<FileKey> before = ModuleFileKeys(config, *game);
    GamePlan plan;
    result = CopyFromTwins(*this, holds, *game, callback, share, plan, errorText);
    const bool fetched = result == UpdateResult::Ok && plan.Waits();
    if (fetched) result = UpdateGame(*game, plan, callback, share, errorText);
    if (result == UpdateResult::Ok) {
      std::vector<FileUser> users = UsersOfReplacedModules(before, ModuleFileKeys(config, *game));
      if (!users.empty()) {
        LogLine("restart needed: " + game->abbreviation + " " + game->path + ": " + FileUsersText(users));
        restartGames.push_back({game->index, game->abbreviation, game->path, std::move(users)});
      }
    }
    // A game that is not supported, whose directory is missing (a drive not
    // mounted) or whose module a running program holds stops only itself:
    // the other games are updated.
    if (result == UpdateResult::GameNotSupported || result == UpdateResult::GamePathMissing ||
        result == UpdateResult::ModuleInUse)
      skippedGames.push_back({game->index, game->abbreviation, game->path, errorText, result});
    else if (result != UpdateResult::Ok)
      return result;
    if (fetched) {
      const int32_t check = WaitThenCheck(GetTiming().afterGameUpdate, callback, errorText);
      if (check != UpdateResult::Ok) return check;
    } else {
      AddProgress(static_cast<float>(share));
      if (callback && result == UpdateResult::Ok) callback(Percent(), "Done updating " + game->abbreviation);
    }
  }
  SetProgress(100);
  errorText.clear();
  // Programs still running replaced modules are named after any skipped or
  // failed game, whose result outranks theirs.
  std::string restartLines;
  for (const RestartGame& game : restartGames)
    restartLines += "\n" + RestartNeededText(game.abbreviation, game.path, FileUsersText(game.users));
  if (skippedGames.empty()) {
    if (restartGames.empty()) return UpdateResult::Ok;
    errorText = restartLines.substr(1);
    return UpdateResult::RestartNeeded;
  }
  // The run went on past a skipped or failed game, but it must not pass for
  // a run that brought every game up to date. A failed game asks the user to
  // act, so its result outranks the skip.
  result = UpdateResult::GamesSkipped;
  for (const SkippedGame& game : skippedGames) {
    const std::string line = game.Failed()     ? FailedGameText(game.abbreviation, game.path, game.text)
                             : game.Deferred() ? DeferredGameText(game.abbreviation, game.path, game.text)
                                               : SkippedGameText(game.abbreviation, game.path, game.text);
    errorText += (errorText.empty() ? "" : "\n") + line;
    if (game.Failed() && result == UpdateResult::GamesSkipped) result = game.result;
  }
  errorText += restartLines;
  return result;
}
