// The update plan as a table: installed state, published sets and holds in,
// one step per module file out. No file and no network: the plan is pure.
#include <gtest/gtest.h>

#include <functional>

#include "config/module_kind.h"
#include "config/module_names.h"
#include "config/update_plan.h"

namespace {

constexpr PlatformLetter kOwn = 'L';
// Only kOwn is handed to PlanRules in these tests. kOther appears just in the published sets and
// the kept pages, so a row about it shows what an entry must keep for other platforms.
constexpr PlatformLetter kOther = 'K';

// bf2 published for the own platform (client 2346, agent 13, server 3001)
// and for another one (client 2346, agent 13; its server is never kept).
std::vector<std::unique_ptr<SupportedGame>> Published() {
  std::vector<std::unique_ptr<SupportedGame>> games;
  games.push_back(std::make_unique<SupportedGame>("bf2", "Battlefield 2", 0));
  // The server kind is published for kOther as well, so the row that drops that page tests a rule
  // of the plan and not a gap in the published set.
  for (PlatformLetter letter : {kOwn, kOther}) {
    games[0]->SetLatestModule(letter, kClientKind, 2346, "c-whole", "c-tail");
    games[0]->SetLatestModule(letter, kAgentKind, 13, "a-whole", "a-tail");
    games[0]->SetLatestModule(letter, kServerKind, 3001, "s-whole", "s-tail");
  }
  return games;
}

// An entry that holds exactly what is published, every page kept.
InstalledGame UpToDate(const std::string& path = "/games/bf2/") {
  // held and perUserCopy are not set here. The "up to date" row relies on their defaults meaning
  // no hold and every copy present.
  InstalledGame game;
  game.abbreviation = "bf2";
  game.path = path;
  ModuleVersion& m = game.modules;
  // Client and agent are recorded twice, for the primary file and for the server's copy, and each
  // side is compared by itself. Changing clientVersion alone to 2345 gives {F, K, K, K, K}: the
  // server's copy stays kKeep.
  m.clientVersion = m.serverClientVersion = 2346;
  m.agentVersion = m.serverAgentVersion = 13;
  m.serverVersion = 3001;
  // These strings must match the ones in Published(). One differing digest is enough to ask for a
  // file again, even when the version numbers agree.
  m.clientDigest = m.serverClientDigest = "c-whole";
  m.clientTailDigest = m.serverClientTailDigest = "c-tail";
  m.agentDigest = m.serverAgentDigest = "a-whole";
  m.agentTailDigest = m.serverAgentTailDigest = "a-tail";
  m.serverDigest = "s-whole";
  m.serverTailDigest = "s-tail";
  // Two letters times three kinds make six page names, among them the other platform's server
  // page, which is there so that a row can drop it.
  for (PlatformLetter letter : {kOwn, kOther})
    for (char kind : {kClientKind, kAgentKind, kServerKind})
      game.keptPages.push_back(ModulePageName(letter, kind,
                                              kind == kClientKind  ? 2346
                                              : kind == kAgentKind ? 13
                                                                   : 3001));
  return game;
}

// The version has to be the one UpToDate() used. A name that is not in the list erases nothing,
// and a row that expects only kKeep would then pass without testing anything.
void DropPage(InstalledGame& game, PlatformLetter letter, char kind, int32_t version) {
  const std::string name = ModulePageName(letter, kind, version);
  game.keptPages.erase(std::remove(game.keptPages.begin(), game.keptPages.end(), name), game.keptPages.end());
}

// Short names let the five steps of a row fit on one line. Position i in Steps belongs to
// kModuleFiles[i].
constexpr ModuleStep K = ModuleStep::kKeep;
constexpr ModuleStep F = ModuleStep::kFetch;
constexpr ModuleStep H = ModuleStep::kHeld;
using Steps = std::array<ModuleStep, kModuleFileCount>;  // rvcl, rvcls, rvag, rvags, rvsv

struct Row {
  const char* name;
  std::function<void(InstalledGame&)> change;
  Steps steps;
  // In this table a row waits exactly when one of its steps is kFetch. A held step alone does not
  // make it wait.
  bool waits;
  // True only if a held module is out of date and nothing else waits. A held module that is
  // current leaves it false, and so does an old agent that is free to be fetched.
  bool onlyHeldWait;
};

TEST(UpdatePlan, OneStepPerModuleFile) {
  const auto published = Published();
  // The rules keep a pointer to the published list, so the list must outlive them.
  const PlanRules rules{&published, kOwn};
  const Row rows[] = {
      {"up to date", [](InstalledGame&) {}, {K, K, K, K, K}, false, false},
      {"nothing installed",
       [](InstalledGame& g) { g.modules = ModuleVersion(); },
       {F, F, F, F, F},
       true,
       false},
      {"an older client",
       [](InstalledGame& g) { g.modules.clientVersion = 2345; },
       {F, K, K, K, K},
       true,
       false},
      {"the server's agent copy differs by its tail",
       [](InstalledGame& g) { g.modules.serverAgentTailDigest = "other"; },
       {K, K, K, F, K},
       true,
       false},
      {"another platform's client page is missing",
       [](InstalledGame& g) { DropPage(g, kOther, kClientKind, 2346); },
       {F, K, K, K, K},
       true,
       false},
      {"another platform's server page is never needed",
       [](InstalledGame& g) { DropPage(g, kOther, kServerKind, 3001); },
       {K, K, K, K, K},
       false,
       false},
      {"the own server page is missing",
       [](InstalledGame& g) { DropPage(g, kOwn, kServerKind, 3001); },
       {K, K, K, K, F},
       true,
       false},
      {"the per-user agent copy is missing",
       [](InstalledGame& g) { g.perUserCopy[2] = false; },
       {K, K, F, K, K},
       true,
       false},
      {"an older client, held",
       [](InstalledGame& g) {
         // Holds are indexed by kind (0 client, 1 agent, 2 server), so held[0] covers both rvcl
         // and rvcls. perUserCopy is indexed by file instead: its entry 2 is rvag.
         g.modules.clientVersion = g.modules.serverClientVersion = 2345;
         g.held[0] = true;
       },
       {H, H, K, K, K},
       false,
       true},
      {"an older client held, an older agent not",
       [](InstalledGame& g) {
         // Only the primary files are made old. rvcls is still at 2346 yet expects kHeld, because
         // the hold covers the whole kind, while rvags stays kKeep next to the fetched rvag.
         g.modules.clientVersion = g.modules.agentVersion = 1;
         g.held[0] = true;
       },
       {H, H, F, K, K},
       true,
       false},
      {"an up-to-date server, held",
       [](InstalledGame& g) { g.held[2] = true; },
       {K, K, K, K, H},
       false,
       false},
      {"a game that is not published",
       [](InstalledGame& g) {
         // Without a published set there is nothing to compare with, so the empty versions give
         // kKeep here and not the five fetches of "nothing installed".
         g.abbreviation = "gone";
         g.modules = ModuleVersion();
       },
       {K, K, K, K, K},
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts from a fresh entry, so the changes of earlier rows do not add up.
    InstalledGame game = UpToDate();
    row.change(game);
    const GamePlan plan = PlanUpdate({game}, rules).front();
    for (int i = 0; i < kModuleFileCount; ++i)
      EXPECT_EQ(plan.modules[i].step, row.steps[i]) << kModuleFiles[i].name;
    EXPECT_EQ(plan.Waits(), row.waits);
    EXPECT_EQ(plan.OnlyHeldWait(), row.onlyHeldWait);
    // The list holds a single entry, so there is no other one to copy from. That is why the rows
    // expect kFetch and never kCopyFromTwin.
    EXPECT_TRUE(plan.twins.empty());
  }
}

// Each step carries what the file must hold afterwards.
TEST(UpdatePlan, StepsCarryTheExpectedDigests) {
  // The const covers the vector, not the SupportedGame its pointer owns, so the agent version can
  // still be changed further down.
  const auto published = Published();
  InstalledGame game = UpToDate();
  // With the installed digests cleared, the digests checked below can only come from the published
  // set.
  game.modules = ModuleVersion();
  const GamePlan plan = PlanUpdate({game}, {&published, kOwn}).front();
  const ModulePlan& copy = plan.Of(*ServerCopyFile(kAgentModule));
  // A module that is not installed reports version -1, which keeps it apart from the 0 used below
  // for a kind that is not published.
  EXPECT_EQ(copy.installed, -1);
  EXPECT_EQ(copy.newest, 13);
  EXPECT_EQ(copy.digest, "a-whole");
  EXPECT_EQ(copy.tailDigest, "a-tail");
  EXPECT_EQ(plan.Of(PrimaryFile(kServerModule)).digest, "s-whole");

  // A kind the own set does not publish asks nothing and expects nothing.
  published[0]->FindLatestModules(kOwn)->agentVersion = 0;
  // Planned again because the first plan was made before the agent version changed. The client is
  // still published and not installed, so it goes on waiting while the agent falls silent.
  const GamePlan without = PlanUpdate({game}, {&published, kOwn}).front();
  EXPECT_EQ(without.Of(PrimaryFile(kAgentModule)).step, ModuleStep::kKeep);
  EXPECT_EQ(without.Of(PrimaryFile(kAgentModule)).digest, "");
  EXPECT_FALSE(without.KindWaits(kAgentModule));
  EXPECT_TRUE(without.KindWaits(kClientModule));
}

// A waiting entry copies from the up-to-date entries of the same game, in
// list order; an entry whose held modules are old is no source, nor is
// another game's entry. Held modules are never copied over.
TEST(UpdatePlan, WaitingEntriesCopyFromUpToDateTwins) {
  const auto published = Published();
  InstalledGame old = UpToDate("/a/");
  // The entry has one old kind that is free and one that is held, so a single plan shows both a
  // copy and a hold.
  old.modules.clientVersion = 2345;
  old.modules.agentVersion = 12;
  old.held[1] = true;
  InstalledGame heldBack = UpToDate("/b/");
  heldBack.modules.serverVersion = 3000;
  heldBack.held[2] = true;
  InstalledGame fresh = UpToDate("/c/");
  InstalledGame otherGame = UpToDate("/d/");
  otherGame.abbreviation = "bf3";
  const std::vector<GamePlan> plans = PlanUpdate({old, heldBack, fresh, otherGame}, {&published, kOwn});
  // Twins are positions in the list passed in. Entry 1 drops out because its server is 3000 and
  // not 3001, and entry 3 because it is bf3, which leaves 2.
  EXPECT_EQ(plans[0].twins, std::vector<size_t>{2});
  EXPECT_EQ(plans[0].Of(PrimaryFile(kClientModule)).step, ModuleStep::kCopyFromTwin);
  EXPECT_EQ(plans[0].Of(PrimaryFile(kAgentModule)).step, ModuleStep::kHeld);
  EXPECT_TRUE(plans[0].KindWaits(kClientModule));
  EXPECT_FALSE(plans[0].KindWaits(kAgentModule));
  EXPECT_TRUE(plans[1].OnlyHeldWait());
  EXPECT_TRUE(plans[1].twins.empty());
  EXPECT_FALSE(plans[2].Waits());
  EXPECT_EQ(HeldKindsText(plans[0]), "agent");
  EXPECT_EQ(HeldKindsText(plans[2]), "");
}

}  // namespace
