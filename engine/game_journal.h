// The staged install of a configured game: where its files live, the
// recovery of an install that a start finds unfinished, and the rollback to
// the previous set (engine/install_journal.h).
#pragma once

#include <cstddef>
#include <string>

#include "engine/install_journal.h"

class GlobalConfig;
class WrittenModules;
class ConfiguredGame;
struct GameLayout;

// The roots of a game's install: its "rv", then (Windows NT 6 and later) the
// per-user store's "rv".
inline constexpr size_t kGameInstallRoot = 0;
inline constexpr size_t kPerUserInstallRoot = 1;
InstallRoots GameInstallRoots(const GlobalConfig& config, const ConfiguredGame& game);
// A path below the game's "rv" relative to it ("htm/<page>").
std::string GameRelativePath(const GameLayout& layout, const std::string& path);

// Finishes or undoes the unfinished install of every configured game whose
// "rv" exists, and removes staging left behind. Run by every start that
// takes the run lock, before anything else is written.
void RecoverGameInstalls(const GlobalConfig& config);

// The text of a commit that did not go through: the file it stopped at
// ("ERROR: Could not copy <staged> to <target>."), and why when a running
// program holds it.
std::string NotCommittedText(const StagedInstall& install, size_t failed, CommitOutcome outcome);

// Puts the previous set of the game back, whole, through the journal; the
// set it replaces becomes the previous set, so a second rollback returns to
// it.
struct RollbackOutcome {
  enum class Kind { kRolledBack, kNoPreviousSet, kNotRolledBack } kind = Kind::kNoPreviousSet;
  size_t files = 0;  // files put back
  std::string text;  // kNotRolledBack: which file and why
};
RollbackOutcome RollBackGame(const GlobalConfig& config, const ConfiguredGame& game, WrittenModules& written);
