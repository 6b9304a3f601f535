#include "engine/install_journal.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "base/bounded_read.h"
#include "base/bounds.h"
#include "base/digest.h"
#include "base/file_replace.h"
#include "base/run_log.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "base/utf16_text.h"
#include "engine/file_install.h"

const char* const kStagingDirName = "staging";
const char* const kPreviousDirName = "previous";
const char* const kJournalFileName = "install.journal";
const char* const kAbsentDigest = "-";

namespace {

const char kJournalHeader[] = "rvsetup install journal 1";
const char kCommittedLine[] = "committed";
// MD5 of no bytes: FileDigest gives "" for an empty file, which is a file.
const char kEmptyDigest[] = "D41D8CD98F00B204E9800998ECF8427E";

std::string JournalPath(const InstallRoots& roots) { return roots.dirs[0] + kJournalFileName; }
std::string StagingDir(const InstallRoots& roots, size_t root) {
  return roots.dirs[root] + kStagingDirName + roots.separator;
}
std::string PreviousDir(const InstallRoots& roots, size_t root) {
  return roots.dirs[root] + kPreviousDirName + roots.separator;
}

void Step(const InstallStepHook& hook) {
  if (hook) hook();
}

// The components of a relative path; empty when it could leave its root or
// names staging or the previous set themselves.
// Both separators count, whichever system wrote the journal.
std::vector<std::string> Components(const std::string& relative) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= relative.size()) {
    size_t end = relative.find_first_of("/\\", at);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(at, end - at);
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string::npos) return {};
    parts.push_back(part);
    at = end + 1;
  }
  if (parts.empty() || parts[0] == kStagingDirName || parts[0] == kPreviousDirName ||
      parts[0] == kJournalFileName)
    return {};
  return parts;
}

// Makes the directories of `relative` below `base` (which ends with the
// separator), refusing a link in the way: the rename must stay in the game.
bool EnsureParents(const std::string& base, const std::string& relative, char separator) {
  const std::vector<std::string> parts = Components(relative);
  if (parts.empty()) return false;
  std::string dir = base.substr(0, base.size() - 1);
  if (IsLink(dir)) RemoveFile(dir);
  if (!EnsureDirectory(dir)) return false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    dir += separator + parts[i];
    if (IsLink(dir) || !EnsureDirectory(dir)) return false;
  }
  return true;
}

void RemoveTree(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::remove_all(PathFromUtf8(dir.substr(0, dir.size() - 1)), ignored);
}

std::string ParentOf(const std::string& path) { return Utf8FromPath(PathFromUtf8(path).parent_path()); }

// Renames `from` onto `to` (replacing it) and syncs both directories.
bool MoveInto(const std::string& from, const std::string& to) {
  AllowWriting(to);
  if (!ReplaceByRename(from, to)) return false;
  SyncDirectory(ParentOf(to));
  SyncDirectory(ParentOf(from));
  return true;
}

bool HoldsDigest(const std::string& path, const std::string& digest) {
  return DigestOrAbsent(path) == digest;
}

// The previous-set files that are not among `entries`: what was replaced by
// an older install, which this one's previous set no longer includes.
void PrunePreviousSet(const InstallRoots& roots, const std::vector<JournalEntry>& entries) {
  for (size_t root = 0; root < roots.dirs.size(); ++root) {
    std::set<std::string> keep;
    for (const JournalEntry& entry : entries)
      if (entry.root == root)
        keep.insert(Utf8FromPath(PathFromUtf8(PreviousPath(roots, entry)).lexically_normal()));
    const std::string dir = PreviousDir(roots, root);
    if (IsLink(dir.substr(0, dir.size() - 1))) continue;
    std::error_code error;
    std::vector<std::string> stale;
    for (auto it = std::filesystem::recursive_directory_iterator(PathFromUtf8(dir), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error)) continue;
      const std::string path = Utf8FromPath(it->path().lexically_normal());
      if (!keep.count(path)) stale.push_back(path);
    }
    for (const std::string& path : stale) RemoveFile(path);
  }
}

// The previous-set directories that hold nothing (an install undone, or
// one that replaced no file) go.
void RemoveEmptyPreviousDirs(const InstallRoots& roots) {
  for (size_t root = 0; root < roots.dirs.size(); ++root) {
    const std::string dir = PreviousDir(roots, root);
    if (IsLink(dir.substr(0, dir.size() - 1))) continue;
    std::error_code error;
    std::vector<std::string> dirs;
    for (auto it = std::filesystem::recursive_directory_iterator(PathFromUtf8(dir), error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->is_directory(error) && !it->is_symlink(error)) dirs.push_back(Utf8FromPath(it->path()));
    for (size_t i = dirs.size(); i-- > 0;) RemoveEmptyDirectory(dirs[i]);
    RemoveEmptyDirectory(dir.substr(0, dir.size() - 1));
  }
}

void RemoveStaging(const InstallRoots& roots) {
  for (size_t root = 0; root < roots.dirs.size(); ++root) RemoveTree(StagingDir(roots, root));
}

// The end of every commit and every recovery: staging and the journal go.
void Finish(const InstallRoots& roots, const std::vector<JournalEntry>& entries, const InstallStepHook& hook,
            bool finished) {
  if (finished) PrunePreviousSet(roots, entries);
  RemoveEmptyPreviousDirs(roots);
  Step(hook);
  RemoveStaging(roots);
  Step(hook);
  RemoveFile(JournalPath(roots));
  SyncDirectory(ParentOf(JournalPath(roots)));
}

// Each target holds its old file again; false when one cannot get it back.
bool Undo(const InstallRoots& roots, const std::vector<JournalEntry>& entries, const InstallStepHook& hook) {
  bool whole = true;
  for (size_t i = entries.size(); i-- > 0;) {
    const JournalEntry& entry = entries[i];
    const std::string target = TargetPath(roots, entry);
    if (HoldsDigest(target, entry.oldDigest)) continue;
    Step(hook);
    if (entry.oldDigest == kAbsentDigest) {
      if (!RemoveFile(target)) whole = false;
    } else if (!HoldsDigest(PreviousPath(roots, entry), entry.oldDigest) ||
               !MoveInto(PreviousPath(roots, entry), target)) {
      whole = false;
    }
  }
  return whole;
}

// Each target gets its new file, the old one going to the previous set; at
// the first that cannot (the rest untouched) it stops with its index, kInUse
// when a running program holds it.
CommitOutcome SwapIn(const InstallRoots& roots, const std::vector<JournalEntry>& entries,
                     const InstallStepHook& hook, const FileInUseProbe& probe, size_t& failed) {
  for (size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& entry = entries[i];
    const std::string target = TargetPath(roots, entry);
    if (HoldsDigest(target, entry.newDigest)) continue;
    failed = i;
    const std::string staged = StagedPath(roots, entry);
    if (!HoldsDigest(staged, entry.newDigest)) return CommitOutcome::kFailed;
    if (IsExistingFile(target)) {
      // The new file keeps the permission bits of the one it replaces.
      if (!TakePermissionsOf(staged, target)) return CommitOutcome::kFailed;
      Step(hook);
      const std::string previous = PreviousPath(roots, entry);
      if (!EnsureParents(PreviousDir(roots, entry.root), entry.relative, roots.separator))
        return CommitOutcome::kFailed;
      // A program may have loaded the file since the commit looked.
      if (probe(target)) return CommitOutcome::kInUse;
      if (!MoveInto(target, previous)) return CommitOutcome::kFailed;
    }
    Step(hook);
    if (!MoveInto(staged, target)) return CommitOutcome::kFailed;
  }
  return CommitOutcome::kCommitted;
}

bool WriteJournal(const InstallRoots& roots, const std::vector<JournalEntry>& entries, bool committed) {
  std::string reason;
  return ReplaceFileContent(JournalPath(roots), JournalText(entries, committed), reason);
}

}  // namespace

InstallStepHook InstallStepsFromEnvironment() {
  const char* text = std::getenv("RVSETUP_TEST_KILL_AT_STEP");
  if (!text || !*text) return {};
  char* end = nullptr;
  const long step = std::strtol(text, &end, 10);
  if (*end != '\0' || step < 1) return {};
  auto count = std::make_shared<long>(0);
  return [count, step] {
    if (++*count != step) return;
#ifdef _WIN32
    std::_Exit(137);
#else
    std::raise(SIGKILL);
#endif
  };
}

std::string TargetPath(const InstallRoots& roots, const JournalEntry& entry) {
  return roots.dirs[entry.root] + entry.relative;
}
std::string StagedPath(const InstallRoots& roots, const JournalEntry& entry) {
  return StagingDir(roots, entry.root) + entry.relative;
}
std::string PreviousPath(const InstallRoots& roots, const JournalEntry& entry) {
  return PreviousDir(roots, entry.root) + entry.relative;
}

std::string DigestOrAbsent(const std::string& path) {
  if (!IsExistingFile(path)) return kAbsentDigest;
  const std::string digest = FileDigest(path, 0);
  return digest.empty() ? kEmptyDigest : digest;
}

std::string JournalText(const std::vector<JournalEntry>& entries, bool committed) {
  std::string text = std::string(kJournalHeader) + "\n";
  for (const JournalEntry& entry : entries)
    text += "file " + std::to_string(entry.root) + " " + entry.oldDigest + " " + entry.newDigest + " " +
            entry.relative + "\n";
  if (committed) text += std::string(kCommittedLine) + "\n";
  return text;
}

bool ParseJournal(const std::string& text, size_t rootCount, std::vector<JournalEntry>& entries,
                  bool& committed) {
  entries.clear();
  committed = false;
  const std::vector<std::string> lines = SplitTextLines(text);
  if (lines.empty() || lines[0] != kJournalHeader) return false;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) continue;
    if (line == kCommittedLine) {
      committed = true;
      continue;
    }
    // "file <root> <old> <new> <relative>": the path last, spaces and all.
    size_t at = 0;
    std::string fields[4];
    for (std::string& field : fields) {
      const size_t end = line.find(' ', at);
      if (end == std::string::npos) return false;
      field = line.substr(at, end - at);
      at = end + 1;
    }
    JournalEntry entry;
    if (fields[0] != "file" || fields[1].size() != 1 || fields[1][0] < '0' ||
        static_cast<size_t>(fields[1][0] - '0') >= rootCount)
      return false;
    entry.root = static_cast<size_t>(fields[1][0] - '0');
    entry.oldDigest = fields[2];
    entry.newDigest = fields[3];
    entry.relative = line.substr(at);
    if (entry.newDigest == kAbsentDigest || Components(entry.relative).empty()) return false;
    entries.push_back(entry);
  }
  return !entries.empty();
}

StagedInstall::StagedInstall(InstallRoots roots, InstallStepHook hook, FileInUseProbe inUse)
    : roots_(std::move(roots)), hook_(std::move(hook)), inUse_(inUse ? std::move(inUse) : IsFileInUse) {}

StagedInstall::~StagedInstall() {
  // Committed, the journal is gone; otherwise nothing staged stays.
  if (!IsExistingFile(JournalPath(roots_))) RemoveStaging(roots_);
}

bool StagedInstall::Stage(size_t root, const std::string& relative, const std::string& source) {
  if (root >= roots_.dirs.size()) return false;
  JournalEntry entry{root, relative, kAbsentDigest, kAbsentDigest};
  Step(hook_);
  if (!EnsureParents(StagingDir(roots_, root), relative, roots_.separator) ||
      !CopyFileInto(source, StagedPath(roots_, entry)))
    return false;
  entry.newDigest = DigestOrAbsent(StagedPath(roots_, entry));
  for (JournalEntry& known : entries_) {
    if (known.root == root && known.relative == relative) {
      known = entry;
      return true;
    }
  }
  entries_.push_back(entry);
  return true;
}

CommitOutcome StagedInstall::Commit(size_t& failed) {
  failed = entries_.size();
  for (size_t i = 0; i < entries_.size(); ++i) {
    JournalEntry& entry = entries_[i];
    entry.oldDigest = DigestOrAbsent(TargetPath(roots_, entry));
    // A file that a running program holds cannot be moved on Windows: the
    // game keeps its whole old set, before anything of it changes.
    if (inUse_(TargetPath(roots_, entry))) {
      failed = i;
      return CommitOutcome::kInUse;
    }
  }
  Step(hook_);
  if (!WriteJournal(roots_, entries_, false)) {
    RemoveFile(JournalPath(roots_));
    return CommitOutcome::kFailed;
  }
  if (const CommitOutcome swapped = SwapIn(roots_, entries_, hook_, inUse_, failed);
      swapped != CommitOutcome::kCommitted) {
    // A file that cannot be put back either: the journal and staging stay
    // for the next start, which tries again by the digests.
    if (Undo(roots_, entries_, hook_)) Finish(roots_, entries_, hook_, false);
    return swapped;
  }
  Step(hook_);
  // Once marked, a start after a kill finishes this install whatever it finds.
  WriteJournal(roots_, entries_, true);
  Finish(roots_, entries_, hook_, true);
  return CommitOutcome::kCommitted;
}

RecoveryOutcome RecoverInstall(const InstallRoots& roots, const InstallStepHook& hook) {
  const std::string journal = JournalPath(roots);
  if (!IsExistingFile(journal)) {
    RemoveStaging(roots);
    return RecoveryOutcome::kNothing;
  }
  std::vector<JournalEntry> entries;
  bool committed = false;
  std::string text;
  if (ReadFileWithin(journal, GetBounds().textFileBytes, text) != BoundedRead::Ok ||
      !ParseJournal(text, roots.dirs.size(), entries, committed)) {
    LogLine("install journal " + journal + " unreadable: removed, files left as found");
    Finish(roots, {}, hook, false);
    return RecoveryOutcome::kDamaged;
  }
  bool forward = true;
  for (const JournalEntry& entry : entries)
    if (!HoldsDigest(TargetPath(roots, entry), entry.newDigest) &&
        !HoldsDigest(StagedPath(roots, entry), entry.newDigest))
      forward = false;
  size_t failed = 0;
  if (forward && SwapIn(roots, entries, hook, IsFileInUse, failed) == CommitOutcome::kCommitted) {
    Finish(roots, entries, hook, true);
    LogLine("install journal " + journal + ": the install was finished");
    return RecoveryOutcome::kFinished;
  }
  const bool whole = Undo(roots, entries, hook);
  Finish(roots, entries, hook, false);
  LogLine("install journal " + journal + (whole ? ": the install was undone" : ": files match neither set"));
  return whole ? RecoveryOutcome::kUndone : RecoveryOutcome::kDamaged;
}

bool StagePreviousSet(StagedInstall& install, std::string& failedFile) {
  const InstallRoots& roots = install.Roots();
  for (size_t root = 0; root < roots.dirs.size(); ++root) {
    const std::string dir = PreviousDir(roots, root);
    if (IsLink(dir.substr(0, dir.size() - 1))) continue;
    const std::filesystem::path base = PathFromUtf8(dir);
    std::error_code error;
    std::vector<std::pair<std::string, std::string>> files;  // relative, path
    for (auto it = std::filesystem::recursive_directory_iterator(base, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      std::string relative = Utf8FromPath(it->path().lexically_relative(base));
      for (char& c : relative)
        if (c == '/' || c == '\\') c = roots.separator;
      files.emplace_back(relative, Utf8FromPath(it->path()));
    }
    for (const auto& file : files) {
      if (!install.Stage(root, file.first, file.second)) {
        failedFile = file.second;
        return false;
      }
    }
  }
  return !install.Empty();
}
