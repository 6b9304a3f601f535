// The check: the same fetches an update run decides from (the global
// configuration, every configured game's security information), then the
// same tests, with nothing installed and no self-update started.
#include "config/game_holds.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_reading.h"
#include "config/session.h"
#include "config/update_plan.h"
#include "engine/update_check.h"
#include "engine/updater.h"

bool GameCheck::NeedsUpdate() const {
  for (const KindCheck& kind : kinds)
    if (kind.needsUpdate) return true;
  return false;
}

// One kind that needs an update outweighs any number held back: a game with both gives false here
// and true from NeedsUpdate, so the two are never true together.
bool GameCheck::OnlyHeldWait() const {
  if (NeedsUpdate()) return false;
  for (const KindCheck& kind : kinds)
    if (kind.heldBack) return true;
  return false;
}

// A newer program is enough without any game. Kinds that are merely held back do not count here;
// OnlyHeldWait reports those for each game.
bool UpdateCheck::SomethingWaits() const {
  if (newerProgram) return true;
  for (const GameCheck& game : games)
    if (game.NeedsUpdate()) return true;
  return false;
}

namespace {

GameCheck CheckGame(const GlobalConfig& config, const ConfiguredGame& game, const GamePlan& plan,
                    int32_t position) {
  const SupportedGame* supported = config.FindGame(game.abbreviation);
  // Stays null when the game is unknown or has no set for this platform. The kinds are still
  // listed then, with `newest` left unset and the flags taken from the plan.
  const LatestModuleSet* newest = supported ? supported->FindLatestModules(config.platformLetter) : nullptr;
  GameCheck check;
  check.index = position;
  check.abbreviation = game.abbreviation;
  check.path = game.path;
  for (const ModuleKind& kind : kModuleKinds) {
    KindCheck entry;
    entry.kind = kind.word;
    entry.installed = game.*(PrimaryFile(kind).version);
    if (newest && PublishesKind(*newest, kind)) entry.newest = (*newest).*(kind.version);
    entry.needsUpdate = plan.KindWaits(kind);
    entry.held = plan.KindHeld(kind);
    entry.heldBack = plan.KindHeldBack(kind);
    check.kinds.push_back(entry);
  }
  return check;
}

}  // namespace

UpdateCheck RVGameUpdater::CheckForUpdates(const ProgressCallback& callback) {
  GlobalConfig& config = Config();
  UpdateCheck check;
  check.result = FetchGlobalConfig(callback, check.errorText);
  // A failed step returns at once with its result and text. What was filled before stays: a
  // failure after this one still carries the own and the published version.
  if (check.Failed()) return check;
  check.ownVersion = config.GetOwnVersion();
  check.publishedVersion = config.latestSetupVersion;
  check.newerProgram = config.NewerSetupAvailable();

  check.result = FetchSecurityInformation(callback, check.errorText);
  if (check.Failed()) return check;
  // Read afresh: the list may have been read before any window filled it.
  ReadInstalledVersionsOf(config, config.configuredGames, &session_.Written());
  GameHolds holds(config.IsWindows());
  check.result = LoadGameHolds(holds, check.errorText);
  if (check.Failed()) return check;
  // The plans are matched to the games by index, so the list must not change between here and the
  // loop. CheckGame copies the installed versions out of the games, which is why they are read
  // before. Positions count from 1: plans[0] becomes index 1.
  const std::vector<GamePlan> plans = PlanConfiguredGames(config, holds);
  for (size_t i = 0; i < plans.size(); ++i)
    check.games.push_back(
        CheckGame(config, *config.configuredGames[i], plans[i], static_cast<int32_t>(i + 1)));
  check.errorText.clear();
  return check;
}
