// A game's module files change all together or not at all. Everything an
// install writes is first put into a staging directory inside the game's
// "rv" (same file system, so each file goes in by one rename); then a journal
// names every target with its old and new digest; then each target is moved
// aside into the previous-set directory and its staged file renamed into
// place; then the journal is marked committed and removed. A process killed
// anywhere in between leaves a journal (or only staging) that the next start
// finishes or undoes by the digests it finds.
//
// Layout below each root ("rv" of the game, and on Windows "rv" of the
// game's per-user store):
//   staging/    the files of the install under way, by their path below rv
//   previous/   the files the last install replaced (what --rollback puts back)
//   install.journal   (in the game's "rv" only) while a commit is under way
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

extern const char* const kStagingDirName;   // "staging"
extern const char* const kPreviousDirName;  // "previous"
extern const char* const kJournalFileName;  // "install.journal"
// The digest text of a file that is not there.
extern const char* const kAbsentDigest;  // "-"

// Called before each step that changes a file of the game; a test ends the
// process there (InstallStepsFromEnvironment).
using InstallStepHook = std::function<void()>;
// RVSETUP_TEST_KILL_AT_STEP=k ends the process at once (as SIGKILL does) at
// the k-th step of each game's install; unset or not a number: no hook.
InstallStepHook InstallStepsFromEnvironment();

// Whether a running program holds a file so that it cannot be moved
// (Windows); IsFileInUse asks the system, a test names files of its own.
using FileInUseProbe = std::function<bool(const std::string&)>;

// Where a game's files live: roots[0] is the game's "rv" (ending with the
// separator), which holds the journal; roots[1], where there is one, the
// per-user store's "rv".
struct InstallRoots {
  std::vector<std::string> dirs;
  char separator = '/';
};

// One file of an install: its path below its root (the separator between
// directories), and its digest before and after ("-": no file).
struct JournalEntry {
  size_t root = 0;
  std::string relative;
  std::string oldDigest;
  std::string newDigest;
  bool operator==(const JournalEntry& other) const {
    return root == other.root && relative == other.relative && oldDigest == other.oldDigest &&
           newDigest == other.newDigest;
  }
};

std::string TargetPath(const InstallRoots& roots, const JournalEntry& entry);
std::string StagedPath(const InstallRoots& roots, const JournalEntry& entry);
std::string PreviousPath(const InstallRoots& roots, const JournalEntry& entry);
// The file's digest text, or kAbsentDigest when no regular file is there.
std::string DigestOrAbsent(const std::string& path);

// The journal's text and its reading. A relative path that could leave its
// root ("..", an absolute path, staging or previous themselves) or a root
// beyond `rootCount` makes the whole journal unreadable (false).
std::string JournalText(const std::vector<JournalEntry>& entries, bool committed);
bool ParseJournal(const std::string& text, size_t rootCount, std::vector<JournalEntry>& entries,
                  bool& committed);

// How a commit ended: the game holds its new files (kCommitted) or its old
// ones, because a running program holds one of them (kInUse) or a file or
// the journal could not be written or moved (kFailed).
enum class CommitOutcome { kCommitted, kInUse, kFailed };

// The files of one install, staged and then committed together. Whatever is
// staged and not committed is removed when the object goes away.
class StagedInstall {
 public:
  // An empty `inUse` asks the system (IsFileInUse).
  StagedInstall(InstallRoots roots, InstallStepHook hook, FileInUseProbe inUse = {});
  ~StagedInstall();
  StagedInstall(const StagedInstall&) = delete;
  StagedInstall& operator=(const StagedInstall&) = delete;

  // Puts a copy of `source` into staging as the new content of the file
  // `relative` below root `root`; staged again, the later copy counts. The
  // staged copy's own name for messages is StagedPath. False (errno telling
  // why) when it could not be written; the game is unchanged either way.
  bool Stage(size_t root, const std::string& relative, const std::string& source);
  bool Empty() const { return entries_.empty(); }
  const std::vector<JournalEntry>& Entries() const { return entries_; }
  // The entry a commit that did not go through stopped at (`failed` as
  // Commit gives it): the first one when the journal itself failed.
  const JournalEntry& FailedEntry(size_t failed) const {
    return entries_[failed < entries_.size() ? failed : 0];
  }
  const InstallRoots& Roots() const { return roots_; }

  // Writes the journal and swaps every staged file into place. Anything but
  // kCommitted leaves the game with its old files (`failed`: the index of
  // the entry that could not be moved or is in use, or Entries().size()
  // when the journal could not be written). Should an old file not go back
  // either, the journal stays for the next start.
  CommitOutcome Commit(size_t& failed);

 private:
  InstallRoots roots_;
  InstallStepHook hook_;
  FileInUseProbe inUse_;
  std::vector<JournalEntry> entries_;
};

// What a start found of an earlier install and did with it.
enum class RecoveryOutcome {
  kNothing,   // no journal (staging left behind, if any, was removed)
  kFinished,  // the journal's new files are all in place now
  kUndone,    // the game holds the journal's old files again
  kDamaged,   // an unreadable journal or files matching neither set: left as found, journal removed
};
// Finishes or undoes the journal in roots.dirs[0], deciding by the digests:
// when each target holds its new file or its staged file holds it, the swap
// is finished; otherwise each target gets its old file back from the
// previous-set directory. Staging is removed in every case.
RecoveryOutcome RecoverInstall(const InstallRoots& roots, const InstallStepHook& hook);

// Stages the previous-set files of the game (those --rollback puts back) as
// a new install: false when there are none or one cannot be staged.
bool StagePreviousSet(StagedInstall& install, std::string& failedFile);
