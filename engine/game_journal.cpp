/*
 * Ties a configured game to the journaled install. GameInstallRoots builds the ordered root list,
 * and both recovery and rollback start from it. A rollback stages the previous set, commits it
 * like any other install and then notes the digests of the files put back. The root order must
 * stay fixed between runs, because a journal entry stores its root as an index.
 */
#include "engine/game_journal.h"

#include "base/digest.h"
#include "base/run_log.h"
#include "base/system_calls.h"
#include "config/global_config.h"
#include "config/module_names.h"
#include "config/module_reading.h"
#include "config/written_modules.h"
#include "engine/failure_texts.h"

InstallRoots GameInstallRoots(const GlobalConfig& config, const ConfiguredGame& game) {
  InstallRoots roots;
  roots.separator = config.PathSeparator();
  roots.dirs.push_back(GameLayoutFor(game.path, roots.separator).modules);
#ifdef _WIN32
  if (config.ntSixOrLater) {
    const std::string dataDir = config.GetGameDataDir(game.abbreviation);
    if (!dataDir.empty()) roots.dirs.push_back(dataDir + "\\rv\\");
  }
#endif
  return roots;
}

std::string GameRelativePath(const GameLayout& layout, const std::string& path) {
  // The path must begin with layout.modules, which is not checked here: with "/g/rv/" as modules,
  // "/g/rv/htm/a" gives "htm/a".
  return path.substr(layout.modules.size());
}

void RecoverGameInstalls(const GlobalConfig& config) {
  for (const auto& game : config.configuredGames) {
    const InstallRoots roots = GameInstallRoots(config, *game);
    // A game whose directory is not there (a drive not mounted) waits.
    if (!IsDirectory(roots.dirs[0]) || IsLink(roots.dirs[0].substr(0, roots.dirs[0].size() - 1))) continue;
    RecoverInstall(roots, {});
  }
}

std::string NotCommittedText(const StagedInstall& install, size_t failed, CommitOutcome outcome) {
  const JournalEntry& entry = install.FailedEntry(failed);
  const std::string target = TargetPath(install.Roots(), entry);
  std::string text = "ERROR: Could not copy " + StagedPath(install.Roots(), entry) + " to " + target + ".";
  if (outcome == CommitOutcome::kInUse) text += "  " + FileInUseText(target);
  return text;
}

RollbackOutcome RollBackGame(const GlobalConfig& config, const ConfiguredGame& game,
                             WrittenModules& written) {
  RollbackOutcome outcome;
  const InstallRoots roots = GameInstallRoots(config, game);
  if (!IsDirectory(roots.dirs[0])) return outcome;
  // On the early returns below, its destructor clears the staging directories unless a journal
  // remains.
  StagedInstall install(roots, InstallStepsFromEnvironment());
  std::string failedFile;
  if (!StagePreviousSet(install, failedFile)) {
    // StagePreviousSet also returns false when it staged nothing; an empty failedFile marks that
    // case, and the outcome keeps its default kNoPreviousSet.
    if (failedFile.empty()) return outcome;
    outcome.kind = RollbackOutcome::Kind::kNotRolledBack;
    outcome.text = "ERROR: Could not copy " + failedFile + " to " + roots.dirs[0] + kStagingDirName + ".";
    return outcome;
  }
  size_t failed = 0;
  if (const CommitOutcome committed = install.Commit(failed); committed != CommitOutcome::kCommitted) {
    outcome.kind = RollbackOutcome::Kind::kNotRolledBack;
    outcome.text = NotCommittedText(install, failed, committed);
    return outcome;
  }
  // The installed-version read trusts what it is told of written modules.
  for (const JournalEntry& entry : install.Entries()) {
    const std::string target = TargetPath(roots, entry);
    // Digested only after the commit, when the target holds the file put back.
    written.Note(target, FileDigests(target));
  }
  outcome.kind = RollbackOutcome::Kind::kRolledBack;
  outcome.files = install.Entries().size();
  LogLine("rolled back " + game.abbreviation + " " + game.path + ": " + std::to_string(outcome.files) +
          " files of the previous set put back");
  return outcome;
}
