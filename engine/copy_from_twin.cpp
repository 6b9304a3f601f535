// Filling an outdated entry of a game from an up-to-date entry of the same
// game, so that a second install directory needs no download. The copies go
// through the same staging and journal as a fetched set: the entry changes
// all together or not at all.
#include <memory>
#include <string>

#include "base/run_log.h"
#include "base/scratch_file.h"
#include "base/text_lines.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "config/session.h"
#include "config/update_plan.h"
#include "engine/failure_texts.h"
#include "engine/game_journal.h"
#include "engine/game_layout.h"
#include "engine/install_journal.h"
#include "engine/published_check.h"
#include "engine/trusted_keys.h"
#include "engine/updater.h"

namespace {

// Stages the checked copy, if there is one; a file that cannot be staged is
// left to the download like one that does not hold the published set.
void StageChecked(StagedInstall& staged, const std::string& relative,
                  const std::unique_ptr<ScratchFile>& checked) {
  if (checked) staged.Stage(kGameInstallRoot, relative, checked->path());
}

}  // namespace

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
  StagedInstall staged(GameInstallRoots(config, target), InstallStepsFromEnvironment(), fileInUse);

  // The other entry's files are only as good as its directory: each is
  // copied only when it holds what the security information publishes, the
  // rest is left to the download of UpdateGame.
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
          StageChecked(staged, GameRelativePath(to, to.pages + page),
                       CheckedPageCopy(from.pages + page, *set, kind, keysPinned));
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
            StageChecked(staged, name, CheckedModuleCopy(from.modules + name, *set, kind));
        }
      }
    }
  }
  size_t failed = 0;
  const CommitOutcome committed = staged.Empty() ? CommitOutcome::kCommitted : staged.Commit(failed);
  if (committed != CommitOutcome::kCommitted) {
    const std::string file = TargetPath(staged.Roots(), staged.FailedEntry(failed));
    LogLine("copy from " + source->path + " into " + target.path + " not committed: " + file +
            (committed == CommitOutcome::kInUse ? " is in use" : " could not be replaced"));
    // In use, the entry waits for the next run like a fetched set would;
    // any other failure leaves the files to the download.
    if (committed == CommitOutcome::kInUse) {
      errorText = NotCommittedText(staged, failed, committed);
      return UpdateResult::ModuleInUse;
    }
  }
  target.ReadInstalledVersions(config, &session_.Written());
  return UpdateResult::Ok;
}
