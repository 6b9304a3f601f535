// The one decision of what an update would do: from the installed state of
// every configured game, the published module sets, the holds and the
// build's platform, a plan per game that says for each of its five module
// files whether it is kept, copied from another entry of the same game,
// fetched from its page, or held. The update run, the check, the JSON
// reports and the window's list all read it; it touches nothing itself.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "config/configured_game.h"
#include "config/module_kind.h"
#include "config/supported_game.h"

class GameHolds;
class GlobalConfig;

// What an update does with one module file.
enum class ModuleStep {
  kKeep,          // it and its kept pages are what is published (or nothing is)
  kCopyFromTwin,  // it waits, and another entry of the game holds the newest
  kFetch,         // it waits: its page is fetched (or a kept one trusted)
  kHeld,          // held by the user: left as it is, whatever is published
};

// The installed state of one configured game that the plan decides from.
struct InstalledGame {
  std::string abbreviation;
  std::string path;
  ModuleVersion modules;  // versions and digests of the five files
  // Every published page name (PublishedPageNames) found in the game's
  // kept-page directory.
  std::vector<std::string> keptPages;
  // Per module file (kModuleFiles order): whether the per-user copy the
  // games load is there; true where the build keeps none.
  std::array<bool, kModuleFileCount> perUserCopy{{true, true, true, true, true}};
  // Per module kind (kModuleKinds order): held by the user.
  std::array<bool, kModuleKindCount> held{{false, false, false}};
};

struct ModulePlan {
  ModuleStep step = ModuleStep::kKeep;
  // Held, and the file or its pages differ from what is published: an update
  // would change it but for the hold.
  bool heldBack = false;
  int32_t installed = -1;
  int32_t newest = -1;  // published for this build; -1 when none is
  // What the installed file must hold once the step is done (empty: nothing
  // is published).
  std::string digest, tailDigest;
};

struct GamePlan {
  std::array<ModulePlan, kModuleFileCount> modules;  // kModuleFiles order
  // Entries of the same game (positions in the planned list) that are up to
  // date, in list order: what kCopyFromTwin copies from.
  std::vector<size_t> twins;

  const ModulePlan& Of(const ModuleFile& file) const { return modules[&file - kModuleFiles]; }
  // Whether an update would change something of the game (a copy or a fetch).
  bool Waits() const;
  // Whether the kind's section runs: its own module or its server copy waits.
  bool KindWaits(const ModuleKind& kind) const;
  // Whether the user holds the kind, and whether it would change but for that.
  bool KindHeld(const ModuleKind& kind) const;
  bool KindHeldBack(const ModuleKind& kind) const;
  // Nothing waits but held modules would change: the game's outcome "held".
  bool OnlyHeldWait() const;
};

// What the plan needs of the configuration besides the games.
struct PlanRules {
  const std::vector<std::unique_ptr<SupportedGame>>* supportedGames = nullptr;
  PlatformLetter platformLetter = 0;
};

// The plan of every game, in the order given. Pure: no file is looked at.
std::vector<GamePlan> PlanUpdate(const std::vector<InstalledGame>& games, const PlanRules& rules);

// Every page name the published sets of the game name, all platforms.
std::vector<std::string> PublishedPageNames(const SupportedGame& game);

// The installed state of the configured games as they are now (the versions
// as last read, the kept pages and per-user copies from disk) with their
// holds, and their plan.
InstalledGame InstalledGameOf(const GlobalConfig& config, const ConfiguredGame& configured,
                              const GameHolds& holds);
std::vector<InstalledGame> InstalledGamesOf(const GlobalConfig& config, const GameHolds& holds);
PlanRules PlanRulesOf(const GlobalConfig& config);
// The plan of one entry on its own (no other entry to copy from).
GamePlan PlanOf(const GlobalConfig& config, const ConfiguredGame& game, const GameHolds& holds);
std::vector<GamePlan> PlanConfiguredGames(const GlobalConfig& config, const GameHolds& holds);
// The words of the kinds the user holds for the plan, "client, agent"; empty
// when none.
std::string HeldKindsText(const GamePlan& plan);
// The same among the given kinds only (the window shows the client's and
// agent's beside their versions, the server's beside its own).
std::string HeldKindsText(const GamePlan& plan, const std::vector<const ModuleKind*>& among);
