// Filling an outdated entry of a game from an up-to-date entry of the same
// game, so that a second install directory needs no download.
#include "base/text_lines.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "config/update_plan.h"
#include "engine/failure_texts.h"
#include "engine/game_layout.h"
#include "engine/published_check.h"
#include "engine/trusted_keys.h"
#include "engine/updater.h"

int32_t RVGameUpdater::CopyFromTwin(ConfiguredGame& target, const ConfiguredGame* source,
                                    const GamePlan& plan, const ProgressCallback&, int,
                                    std::string& errorText) {
  if (!source) {
    errorText = NoLongerSupportedText(target.abbreviation);
    return UpdateResult::GameNotSupported;
  }
  const int32_t result = EnsureGameDirectories(target, errorText);
  if (result != UpdateResult::Ok) return result;

  const GlobalConfig& config = Config();
  const char separator = config.PathSeparator();
  const GameLayout from = GameLayoutFor(source->path, separator);
  const GameLayout to = GameLayoutFor(target.path, separator);
  const bool keysPinned = LoadTrustedKeys().Pinned();

  // The other entry's files are only as good as its directory: each is
  // copied only when it holds what the security information publishes, the
  // rest is left to the download of UpdateGame. No outcome decides anything.
  if (const SupportedGame* game = config.FindGame(source->abbreviation)) {
    for (const auto& set : game->latestModules) {
      const PlatformLetter letter = set->platformLetter;
      for (const ModuleKind& kind : kModuleKinds) {
        // A held kind, pages included, stays as it is.
        if (!plan.KindWaits(kind)) continue;
        if (kind.ownPlatformOnly && letter != config.platformLetter) continue;
        if (!PublishesKind(*set, kind)) continue;
        const std::string page = ModulePageName(letter, kind.letter, (*set).*(kind.version));
        if (IsExistingFile(from.pages + page))
          CopyPublishedPage(from.pages + page, to.pages + page, *set, kind, keysPinned);
      }
      // Fixed modules exist only for the sets that this build installs.
      if (!config.MatchesPlatform(letter)) continue;
      const std::string extension = "." + FixedModuleExtension(config, *set);
      for (const ModuleKind& kind : kModuleKinds) {
        if (!plan.KindWaits(kind)) continue;
        if (kind.ownPlatformOnly && letter != config.platformLetter) continue;
        if (!PublishesKind(*set, kind)) continue;
        for (const ModuleFile* file : {&PrimaryFile(kind), ServerCopyFile(kind)}) {
          if (!file) continue;
          const std::string name = file->name + extension;
          if (IsExistingFile(from.modules + name))
            CopyPublishedModule(from.modules + name, to.modules + name, *set, kind);
        }
      }
    }
  }
  target.ReadInstalledVersions(config);
  return UpdateResult::Ok;
}
