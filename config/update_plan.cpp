/*
 * Decides what an update would do with each module file, and gathers the state this is decided
 * from. InstalledGameOf collects versions, kept pages, per-user copies and holds; PlanGame
 * compares them with the published set for the build's platform and gives each file a step.
 * PlanUpdate does this for all entries first and only then looks for twins, because an entry can
 * serve as a source only once its own plan is known. Tables are indexed by the address of an entry
 * in kModuleFiles or kModuleKinds, so files and kinds must be passed on by reference to those
 * entries, not as copies.
 */
#include "config/update_plan.h"

#include <algorithm>

#include "base/text_lines.h"
#include "config/game_holds.h"
#include "config/global_config.h"
#include "config/module_names.h"

namespace {

const SupportedGame* FindSupported(const PlanRules& rules, const std::string& abbreviation) {
  if (!rules.supportedGames) return nullptr;
  for (const auto& game : *rules.supportedGames)
    if (game->abbreviation == abbreviation) return game.get();
  return nullptr;
}

// Versions are compared for inequality, not order: with 12 installed and 11 published the file
// differs, and so would be replaced by the older one. A different digest is enough even when the
// versions agree.
bool DiffersFrom(const ModuleVersion& installed, const LatestModuleSet& newest, const ModuleFile& file) {
  const ModuleKind& kind = file.kind;
  return installed.*(file.digest) != newest.*(kind.digest) ||
         installed.*(file.tailDigest) != newest.*(kind.tailDigest) ||
         newest.*(kind.version) != installed.*(file.version);
}

bool IsKept(const InstalledGame& game, const std::string& page) {
  return std::find(game.keptPages.begin(), game.keptPages.end(), page) != game.keptPages.end();
}

// Whether an update would change the file. A kind's own module also needs
// its per-user copy and the kept pages (of every set that publishes the
// kind, or of the own set only for the server); the server's copies are
// compared with the newest module alone.
bool FileWaits(const InstalledGame& game, const SupportedGame& supported, const LatestModuleSet& newest,
               const ModuleFile& file) {
  if (file.serverCopy) return DiffersFrom(game.modules, newest, file);
  // A missing per-user copy makes the file wait even when the installed module itself is the
  // newest.
  if (!game.perUserCopy[&file - kModuleFiles]) return true;
  if (DiffersFrom(game.modules, newest, file)) return true;
  for (const auto& set : supported.latestModules) {
    if (file.kind.ownPlatformOnly && set.get() != &newest) continue;
    // Another platform's set that does not publish the kind has no page of it.
    if (!PublishesKind(*set, file.kind)) continue;
    // The page name contains the version of that set, so a new version for another platform makes
    // the file wait although the installed module is unchanged.
    if (!IsKept(game, ModulePageName(set->platformLetter, file.kind.letter, (*set).*(file.kind.version))))
      return true;
  }
  return false;
}

GamePlan PlanGame(const InstalledGame& game, const PlanRules& rules) {
  const SupportedGame* supported = FindSupported(rules, game.abbreviation);
  // For an unknown game, or one without a set for this platform, newest stays null; nothing then
  // counts as published and each file is kept or held.
  const LatestModuleSet* newest = supported ? supported->FindLatestModules(rules.platformLetter) : nullptr;
  GamePlan plan;
  for (const ModuleFile& file : kModuleFiles) {
    ModulePlan& module = plan.modules[&file - kModuleFiles];
    const ModuleKind& kind = file.kind;
    module.installed = game.modules.*(file.version);
    const bool published = newest && PublishesKind(*newest, kind);
    if (published) {
      module.newest = (*newest).*(kind.version);
      module.digest = (*newest).*(kind.digest);
      module.tailDigest = (*newest).*(kind.tailDigest);
    }
    const bool waits = published && FileWaits(game, *supported, *newest, file);
    const bool held = game.held[&kind - kModuleKinds];
    // A hold takes precedence over waiting. With 10 installed, 12 published and the kind held, the
    // step is kHeld and heldBack is true; without the hold it would be kFetch.
    module.step = held ? ModuleStep::kHeld : waits ? ModuleStep::kFetch : ModuleStep::kKeep;
    module.heldBack = held && waits;
  }
  return plan;
}

// Up to date whatever the holds: an entry whose files are all published ones.
bool UpToDate(const GamePlan& plan) {
  // A held file that matches the published one does not spoil the entry as a source, but one that
  // is held back does.
  return std::all_of(plan.modules.begin(), plan.modules.end(), [](const ModulePlan& module) {
    return module.step == ModuleStep::kKeep || (module.step == ModuleStep::kHeld && !module.heldBack);
  });
}

}  // namespace

bool GamePlan::Waits() const {
  return std::any_of(modules.begin(), modules.end(), [](const ModulePlan& module) {
    return module.step == ModuleStep::kFetch || module.step == ModuleStep::kCopyFromTwin;
  });
}

// Kinds are matched by address, so a copy of a kind would match no file.
bool GamePlan::KindWaits(const ModuleKind& kind) const {
  for (const ModuleFile& file : kModuleFiles)
    if (&file.kind == &kind &&
        (Of(file).step == ModuleStep::kFetch || Of(file).step == ModuleStep::kCopyFromTwin))
      return true;
  return false;
}

// The primary file is enough, since PlanGame gives every file of a kind the same hold.
bool GamePlan::KindHeld(const ModuleKind& kind) const {
  return Of(PrimaryFile(kind)).step == ModuleStep::kHeld;
}

bool GamePlan::KindHeldBack(const ModuleKind& kind) const {
  for (const ModuleFile& file : kModuleFiles)
    if (&file.kind == &kind && Of(file).heldBack) return true;
  return false;
}

bool GamePlan::OnlyHeldWait() const {
  if (Waits()) return false;
  return std::any_of(modules.begin(), modules.end(),
                     [](const ModulePlan& module) { return module.heldBack; });
}

std::vector<GamePlan> PlanUpdate(const std::vector<InstalledGame>& games, const PlanRules& rules) {
  std::vector<GamePlan> plans;
  for (const InstalledGame& game : games) plans.push_back(PlanGame(game, rules));
  // A waiting entry is filled from an up-to-date entry of the same game
  // first, so that a second install directory needs no download.
  for (size_t i = 0; i < plans.size(); ++i) {
    // Changing steps during this loop does not disturb later rounds: an entry set to kCopyFromTwin
    // still waits, so it never passes as up to date. If entries 0 and 2 are the same game and only
    // 2 waits, plan 2 gets the twins {0}.
    if (!plans[i].Waits()) continue;
    for (size_t j = 0; j < plans.size(); ++j)
      if (j != i && games[j].abbreviation == games[i].abbreviation && UpToDate(plans[j]))
        plans[i].twins.push_back(j);
    if (plans[i].twins.empty()) continue;
    // Only fetches become copies; kept and held files retain their step.
    for (ModulePlan& module : plans[i].modules)
      if (module.step == ModuleStep::kFetch) module.step = ModuleStep::kCopyFromTwin;
  }
  return plans;
}

// Builds the names just as FileWaits does. The two must stay alike, because a kept page is
// recognised by its exact name.
std::vector<std::string> PublishedPageNames(const SupportedGame& game) {
  std::vector<std::string> names;
  for (const auto& set : game.latestModules)
    for (const ModuleKind& kind : kModuleKinds)
      if (PublishesKind(*set, kind))
        names.push_back(ModulePageName(set->platformLetter, kind.letter, (*set).*(kind.version)));
  return names;
}

InstalledGame InstalledGameOf(const GlobalConfig& config, const ConfiguredGame& configured,
                              const GameHolds& holds) {
  InstalledGame game;
  game.abbreviation = configured.abbreviation;
  game.path = configured.path;
  // Takes over the versions and digests as they stand in the configured game; no module is read
  // here.
  game.modules = configured;
  if (const SupportedGame* supported = config.FindGame(configured.abbreviation)) {
    const std::string pages = GameLayoutFor(configured.path, config.PathSeparator()).pages;
    for (const std::string& name : PublishedPageNames(*supported))
      if (IsExistingFile(pages + name)) game.keptPages.push_back(name);
  }
  // Otherwise the flags keep their initial true, so a missing per-user copy makes no file wait.
  if (config.ntSixOrLater) {
    // An empty game data directory means the abbreviation is unsafe as a
    // directory name: there can be no copy below it.
    const std::string dataDir = config.GetGameDataDir(configured.abbreviation);
    for (const ModuleFile& file : kModuleFiles)
      game.perUserCopy[&file - kModuleFiles] =
          file.serverCopy || (!dataDir.empty() && IsExistingFile(dataDir + "\\rv\\" + file.name + ".dll"));
  }
  for (const ModuleKind& kind : kModuleKinds)
    game.held[&kind - kModuleKinds] = holds.Holds(game.abbreviation, game.path, kind.word);
  return game;
}

std::vector<InstalledGame> InstalledGamesOf(const GlobalConfig& config, const GameHolds& holds) {
  std::vector<InstalledGame> games;
  for (const auto& configured : config.configuredGames)
    games.push_back(InstalledGameOf(config, *configured, holds));
  return games;
}

// The rules point into config, so they must not be used after it is replaced or destroyed.
PlanRules PlanRulesOf(const GlobalConfig& config) { return {&config.supportedGames, config.platformLetter}; }

GamePlan PlanOf(const GlobalConfig& config, const ConfiguredGame& game, const GameHolds& holds) {
  // A list of one entry can have no twin, so whatever waits stays kFetch. PlanUpdate returns one
  // plan per game, so front() has an element.
  return PlanUpdate({InstalledGameOf(config, game, holds)}, PlanRulesOf(config)).front();
}

std::vector<GamePlan> PlanConfiguredGames(const GlobalConfig& config, const GameHolds& holds) {
  return PlanUpdate(InstalledGamesOf(config, holds), PlanRulesOf(config));
}

std::string HeldKindsText(const GamePlan& plan) {
  // The kinds are listed by hand: one added to kModuleKinds would not show up here by itself.
  return HeldKindsText(plan, {&kModuleKinds[0], &kModuleKinds[1], &kModuleKinds[2]});
}

std::string HeldKindsText(const GamePlan& plan, const std::vector<const ModuleKind*>& among) {
  std::string text;
  for (const ModuleKind* kind : among)
    if (plan.KindHeld(*kind)) text += (text.empty() ? "" : ", ") + std::string(kind->word);
  return text;
}
