// Installing the newest modules into one configured game: per platform set
// and module kind, fetch the module page (or trust a kept one), convert it,
// check the digests, and stage the library under its fixed and versioned
// names and the page as the kept one; once every section of the game is
// staged, all of it is committed together (engine/install_journal.h).
#include <cstdio>
#include <memory>
#include <optional>

#include "base/bounds.h"
#include "base/digest.h"
#include "base/file_ptr.h"
#include "base/run_log.h"
#include "base/scratch_file.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "config/module_reading.h"
#include "config/session.h"
#include "config/update_plan.h"
#include "engine/convert_htm.h"
#include "engine/failure_texts.h"
#include "engine/file_install.h"
#include "engine/game_journal.h"
#include "engine/game_layout.h"
#include "engine/install_journal.h"
#include "engine/module_patch.h"
#include "engine/published_check.h"
#include "engine/trusted_keys.h"
#include "engine/updater.h"

namespace {

// The results of a section's failed copies, per kind in the order of
// kModuleKinds; the server has no second copy and its page copy is unchecked.
struct SectionCodes {
  int32_t fixed, serverCopy, library, page;
};
const SectionCodes kSectionCodes[kModuleKindCount] = {
    {UpdateResult::ClientCopyFailed, UpdateResult::ServerClientCopyFailed,
     UpdateResult::ClientLibraryCopyFailed, UpdateResult::ClientPageCopyFailed},
    {UpdateResult::AgentCopyFailed, UpdateResult::ServerAgentCopyFailed, UpdateResult::AgentLibraryCopyFailed,
     UpdateResult::AgentPageCopyFailed},
    {UpdateResult::ServerCopyFailed, UpdateResult::Ok, UpdateResult::ServerLibraryCopyFailed,
     UpdateResult::Ok},
};

// One kind's part of a platform set: the kind, its fixed files and its codes.
struct Section {
  explicit Section(const ModuleKind& kindIn)
      : kind(kindIn),
        fixedName(std::string(PrimaryFile(kindIn).name) + "."),
        serverCopy(ServerCopyFile(kindIn)),
        codes(kSectionCodes[&kindIn - kModuleKinds]) {}

  // The server section converts even without a matching letter, names the
  // conversion in its failure text and does not check its page copy.
  bool IsServer() const { return &kind == &kServerModule; }
  std::string ServerCopyName() const {
    return serverCopy ? std::string(serverCopy->name) + "." : std::string();
  }

  const ModuleKind& kind;
  std::string fixedName;
  const ModuleFile* serverCopy;
  const SectionCodes& codes;
};

// How a staged file's failure is told: its result and the text's prefix.
struct StagedTarget {
  std::string target;
  int32_t code;
  const char* prefix;
};

// What the sections of one UpdateGame call share.
struct Install {
  RVGameUpdater& updater;
  const GlobalConfig& config;
  ConfiguredGame& game;
  const ProgressCallback& callback;
  std::string& errorText;
  GameLayout layout;
  std::string pageFile;
  std::string libraryFile;
  // A trusted key is set: "Not Yet Supported" pages need the signed word.
  bool keysPinned;
  StagedInstall& staged;
  // Per staged entry, in the order of staged.Entries(): how its failure is told.
  std::vector<StagedTarget> targets;
  // The fixed module files the commit writes, for the installed-version read.
  std::vector<std::pair<std::string, FileDigestPair>> written;
  std::vector<std::string> installedLines;
};

// Stages `source` as the new `relative` below the game's root `root`; the
// game is unchanged until the commit.
bool StageInto(Install& in, size_t root, const std::string& relative, const std::string& source,
               const StagedTarget& failure) {
  if (!in.staged.Stage(root, relative, source)) return false;
  if (in.targets.size() < in.staged.Entries().size()) in.targets.push_back(failure);
  for (size_t i = 0; i < in.staged.Entries().size(); ++i)
    if (in.staged.Entries()[i].root == root && in.staged.Entries()[i].relative == relative)
      in.targets[i] = failure;
  return true;
}

bool IsNonEmptyFile(const std::string& path) {
  if (!IsExistingFile(path)) return false;
  FilePtr file = OpenFile(path, "rb");
  return file && std::fgetc(file.get()) != EOF;
}

// A kept page is trusted only when it converts to the very library the
// security information names; a stale or damaged page is fetched again.
bool KeptPageMatches(const std::string& keptPage, const std::string& libraryFile, const LatestModuleSet& set,
                     const ModuleKind& kind) {
  if ((set.*(kind.digest)).empty() || (set.*(kind.tailDigest)).empty()) return false;
  std::string ignored;
  return ConvertHtm(keptPage, libraryFile, ignored) == UpdateResult::Ok &&
         HoldsPublishedModule(libraryFile, set, kind);
}

std::string CopyFailedText(const char* prefix, const std::string& from, const std::string& to) {
  return std::string(prefix) + from + " to " + to + " during HTM conversion.";
}

// A module file that a running game has loaded cannot be replaced on
// Windows. The section stops before anything of it changes, so the game
// keeps whole modules, and the text names the file: the next run after the
// game has ended finishes the update.
std::string InstallFailedText(const char* prefix, const std::string& from, const std::string& to) {
  std::string text = CopyFailedText(prefix, from, to);
  if (IsFileInUse(to)) text += "  " + FileInUseText(to);
  return text;
}

// The Windows build also keeps the fixed modules in the per-user store, which
// is where the games load them from: a copy that fails there fails the
// section like a copy into the game, or the run would report an update that
// the games never see.
int32_t CopyToPerUserStore(Install& in, const Section& section, const std::string& extension) {
#ifdef _WIN32
  if (!in.config.ntSixOrLater) return UpdateResult::Ok;
  const std::string dataDir = in.config.GetGameDataDir(in.game.abbreviation);
  if (dataDir.empty()) return UpdateResult::Ok;
  for (const std::string& name : {section.fixedName, section.ServerCopyName()}) {
    if (name.empty()) continue;
    const std::string copy = PerUserModulePath(dataDir, name, extension);
    SetNormalAttributes(copy);
    // From the checked library itself, not by name from the game's "rv",
    // which whoever can write the game directory could have changed since.
    const int32_t code = name == section.fixedName ? section.codes.fixed : section.codes.serverCopy;
    if (!StageInto(in, kPerUserInstallRoot, name + extension, in.libraryFile,
                   {copy, code, "ERROR: Could not copy "})) {
      in.errorText = InstallFailedText("ERROR: Could not copy ", in.libraryFile, copy);
      return code;
    }
  }
#else
  (void)in, (void)section, (void)extension;
#endif
  return UpdateResult::Ok;
}

// Converts the page file into the library file and checks it against the
// published digests. A "Not Yet Supported" page gives GameNotSupported where
// it is honoured and is a digest mismatch where it is not.
int32_t ConvertAndCheck(Install& in, const LatestModuleSet& set, const Section& section,
                        const std::string& versioned) {
  const ModuleKind& kind = section.kind;
  ConvertLimits limits;
  limits.maxBytes = GetBounds().expandedBytes;
  if (in.callback)
    limits.keepGoing = [&in] { return in.callback(static_cast<int>(in.updater.progress), ""); };
  std::string reason;
  const int32_t converted = ConvertHtm(in.pageFile, in.libraryFile, reason, limits);
  // A cancel and a library that cannot be written say so themselves.
  if (converted == UpdateResult::Canceled || converted == UpdateResult::TransferFailed) {
    in.errorText = reason;
    return converted;
  }
  const std::string mismatch =
      DigestMismatchText(ModulePageName(set.platformLetter, kind.letter, set.*(kind.version)));
  // Anyone on the way can answer with a "Not Yet Supported" page: with a key
  // it stands only where the signed security information agrees.
  if (converted == UpdateResult::GameNotSupported && !HonoursNotYetSupported(set, kind, in.keysPinned)) {
    in.errorText = mismatch;
    return UpdateResult::ModuleDigestMismatch;
  }
  if (converted != UpdateResult::Ok) {
    in.errorText = "ERROR: Could not convert " + in.pageFile + " to " + in.layout.libraries + versioned +
                   (section.IsServer() ? " during HTM conversion." : ".");
    // A page refused for its size or not supported yet names the reason
    // after the usual text.
    const std::string prefix = "ERROR:  ";
    if (limits.refusedForSize || converted == UpdateResult::GameNotSupported)
      in.errorText += "  " + reason.substr(reason.rfind(prefix, 0) == 0 ? prefix.size() : 0);
    return converted;
  }
  if (!HoldsPublishedModule(in.libraryFile, set, kind)) {
    in.errorText = mismatch;
    return UpdateResult::ModuleDigestMismatch;
  }
  return UpdateResult::Ok;
}

// Stages the checked library file under the fixed names and the versioned
// name.
int32_t InstallLibrary(Install& in, const LatestModuleSet& set, const Section& section,
                       const std::string& versioned) {
  const ModuleKind& kind = section.kind;
  const FileDigestPair digests = FileDigests(in.libraryFile);
  const std::string extension = FixedModuleExtension(in.config, set);
  const std::string fixed = in.layout.modules + section.fixedName + extension;
  const char* prefix = &kind == &kClientModule ? "ERROR:  Could not copy " : "ERROR: Could not copy ";
  // Both fixed files of a kind or neither, like every file of the game: the
  // commit moves them together.
  if (!StageInto(in, kGameInstallRoot, section.fixedName + extension, in.libraryFile,
                 {fixed, section.codes.fixed, prefix})) {
    in.errorText = InstallFailedText(prefix, in.libraryFile, fixed);
    return section.codes.fixed;
  }
  in.written.emplace_back(fixed, digests);
  if (section.serverCopy) {
    const std::string copy = in.layout.modules + section.ServerCopyName() + extension;
    if (!StageInto(in, kGameInstallRoot, section.ServerCopyName() + extension, in.libraryFile,
                   {copy, section.codes.serverCopy, "ERROR: Could not copy "})) {
      in.errorText = InstallFailedText("ERROR: Could not copy ", in.libraryFile, copy);
      return section.codes.serverCopy;
    }
    in.written.emplace_back(copy, digests);
  }
  const int32_t perUser = CopyToPerUserStore(in, section, extension);
  if (perUser != UpdateResult::Ok) return perUser;
  const std::string library = in.layout.libraries + versioned;
  if (!StageInto(in, kGameInstallRoot, GameRelativePath(in.layout, library), in.libraryFile,
                 {library, section.codes.library, "ERROR: Could not copy "})) {
    in.errorText = CopyFailedText("ERROR: Could not copy ", in.libraryFile, library);
    return section.codes.library;
  }
  RemoveFile(in.libraryFile);
  in.installedLines.push_back("installed " + fixed + ", version " + std::to_string(set.*(kind.version)) +
                              ", digest " + digests.whole);
  return UpdateResult::Ok;
}

int32_t RunSection(Install& in, const LatestModuleSet& set, const Section& section) {
  const ModuleKind& kind = section.kind;
  const bool server = section.IsServer();
  const int32_t version = set.*(kind.version);
  const std::string page = ModulePageName(set.platformLetter, kind.letter, version);
  const std::string versioned =
      ModuleBaseName(set.platformLetter, kind.letter, version) + "." + set.libraryExtension;
  const std::string kept = in.layout.pages + page;
  const bool ownLetter = set.platformLetter == in.config.platformLetter;

  const std::vector<std::string> urls =
      in.updater.BuildFileUrlList(ModulePageServerPath(in.game.abbreviation, page));
  if (in.callback)
    in.callback(static_cast<int>(in.updater.progress),
                std::string("The ") + kind.word + " for \"" + in.game.abbreviation + "\" is updating");
  const int32_t check = in.updater.WaitThenCheck(GetTiming().moduleStepPause, in.callback, in.errorText);
  if (check != UpdateResult::Ok) return check;

  const bool haveKept = IsExistingFile(kept);
  if (ownLetter && haveKept) CopyFileInto(kept, in.pageFile);
  const bool trusted = haveKept && KeptPageMatches(kept, in.libraryFile, set, kind);
  const bool converts = server || in.config.MatchesPlatform(set.platformLetter);
  if (trusted) {
    if (!ownLetter) CopyFileInto(kept, in.pageFile);
  } else {
    // The installed module and a small patch make the page where they can;
    // otherwise, and after any failure of the patch, the page is fetched.
    const std::optional<int32_t> patched =
        converts
            ? TryModulePatch(in.updater,
                             {in.game.abbreviation, set, kind,
                              in.layout.modules + section.fixedName + FixedModuleExtension(in.config, set),
                              in.pageFile, in.callback},
                             in.errorText)
            : std::nullopt;
    const int32_t result =
        patched ? *patched : in.updater.Download(urls, in.pageFile, in.callback, in.errorText);
    // A page missing on the servers is not a failure by itself: the steps go
    // on with the kept copy. Without one there is nothing to convert, and the
    // download's text says which page its server did not have.
    if (result != UpdateResult::Ok && result != UpdateResult::FileMissing) return result;
    if (result == UpdateResult::FileMissing && converts && !IsNonEmptyFile(in.pageFile)) return result;
  }

  if (converts) {
    int32_t result = ConvertAndCheck(in, set, section, versioned);
    if (result == UpdateResult::Ok) result = InstallLibrary(in, set, section, versioned);
    if (result != UpdateResult::Ok) return result;
  } else if (!trusted && IsNonEmptyFile(in.pageFile)) {
    // Another platform's page is only kept, but kept only once checked like
    // a page that is installed: a game counts as up to date by its pages.
    const std::string before = in.errorText;
    const int32_t result = ConvertAndCheck(in, set, section, versioned);
    if (result == UpdateResult::GameNotSupported) {
      // Believed, it stops nothing here: its text is no failure.
      in.errorText = before;
      if (!CutPageToHead(in.pageFile)) {
        in.errorText = CopyFailedText("ERROR: Could not copy ", in.pageFile, kept);
        return section.codes.page;
      }
    } else if (result != UpdateResult::Ok) {
      return result;
    }
  }

  // An empty page file means nothing was fetched: it never replaces a kept page.
  if (IsNonEmptyFile(in.pageFile) &&
      !StageInto(in, kGameInstallRoot, GameRelativePath(in.layout, kept), in.pageFile,
                 {kept, server ? section.codes.fixed : section.codes.page, "ERROR: Could not copy "}) &&
      !server) {
    in.errorText = CopyFailedText("ERROR: Could not copy ", in.pageFile, kept);
    return section.codes.page;
  }
  RemoveFile(in.pageFile);
  RemoveFile(in.libraryFile);
  return UpdateResult::Ok;
}

// Commits the staged files of the game. A file that cannot be moved leaves
// every file of the game as it was, and the text names it; one that a
// running program holds defers the game (ModuleInUse) instead of failing it.
int32_t CommitInstall(Install& in) {
  if (in.staged.Empty()) return UpdateResult::Ok;
  size_t failed = 0;
  const CommitOutcome committed = in.staged.Commit(failed);
  if (committed != CommitOutcome::kCommitted) {
    const size_t index = failed < in.targets.size() ? failed : 0;
    const StagedTarget& target = in.targets[index];
    in.errorText = CopyFailedText(target.prefix, StagedPath(in.staged.Roots(), in.staged.Entries()[index]),
                                  target.target);
    const bool inUse = committed == CommitOutcome::kInUse;
    if (inUse) in.errorText += "  " + FileInUseText(target.target);
    LogLine("install of " + in.game.abbreviation + " " + in.game.path +
            " not committed: the game keeps its " +
            (inUse ? "modules, " + target.target + " is in use" : std::string("modules")));
    return inUse ? UpdateResult::ModuleInUse : target.code;
  }
  // The read of the installed versions after the set need not digest the
  // files again: they hold the bytes just checked.
  for (const auto& file : in.written) in.updater.Written().Note(file.first, file.second);
  for (const std::string& line : in.installedLines) LogLine(line);
  return UpdateResult::Ok;
}

}  // namespace

int32_t RVGameUpdater::UpdateGame(ConfiguredGame& game, const GamePlan& plan,
                                  const ProgressCallback& callback, int share, std::string& errorText) {
  // Both temporary files are removed by their owners in every outcome.
  std::unique_ptr<ScratchFile> pageFile = CreateTemporaryFile();
  std::unique_ptr<ScratchFile> libraryFile = CreateTemporaryFile();
  errorText.clear();
  if (!pageFile || !libraryFile) {
    errorText = kTransferFailedText;
    return UpdateResult::TransferFailed;
  }
  pageFile->Close();
  libraryFile->Close();

  const GlobalConfig& config = Config();
  const SupportedGame* supported = config.FindGame(game.abbreviation);
  if (!supported) {
    errorText = NoLongerSupportedText(game.abbreviation);
    return UpdateResult::GameNotSupported;
  }
  if (!supported->SupportsPlatform(config.platformLetter)) {
    errorText = NotOnThisPlatformText(game.abbreviation);
    return UpdateResult::GameNotSupported;
  }

  StagedInstall staged(GameInstallRoots(config, game), InstallStepsFromEnvironment(), fileInUse);
  Install in{*this,
             config,
             game,
             callback,
             errorText,
             GameLayoutFor(game.path, config.PathSeparator()),
             pageFile->path(),
             libraryFile->path(),
             LoadTrustedKeys().Pinned(),
             staged,
             {},
             {},
             {}};
  // A game directory that is not there (a drive not mounted) fails the game
  // before anything is fetched for it. A failure to make a sub-directory
  // shows in the first copy; a link is refused at once, before anything
  // goes through it.
  if (const int32_t made = EnsureGameDirectories(game, errorText); made != UpdateResult::Ok) {
    if (made == UpdateResult::GamePathMissing) return made;
    if (RefuseLinkedGameDirectories(config, game, errorText) != UpdateResult::Ok) return made;
  }
  for (const ModuleFile& file : kModuleFiles)
    AllowWriting(in.layout.modules + file.name + "." + config.GetLibraryExtension());

  const int sets = static_cast<int>(supported->latestModules.size());
  const int part = sets > 0 ? share / sets : 0;
  const float quarter = static_cast<float>(part) * 0.25f;
  // Nothing changes in the game before the commit, so the plan made before
  // the run holds for every set.
  for (const auto& set : supported->latestModules) {
    for (const ModuleKind& kind : kModuleKinds) {
      AddProgress(quarter);
      if (!plan.KindWaits(kind)) continue;
      if (kind.ownPlatformOnly && set->platformLetter != config.platformLetter) continue;
      if (!PublishesKind(*set, kind)) continue;
      const int32_t result = RunSection(in, *set, Section(kind));
      if (result != UpdateResult::Ok) return result;
    }
  }
  // Everything of the game is fetched, converted and checked: it changes
  // now, all together, or (a file that cannot be moved) not at all.
  if (const int32_t result = CommitInstall(in); result != UpdateResult::Ok) return result;
  game.ReadInstalledVersions(config, &session_.Written());
  for (size_t i = 0; i < supported->latestModules.size(); ++i) {
    AddProgress(quarter);
    if (callback) callback(Percent(), "Done updating " + game.abbreviation);
  }
  return UpdateResult::Ok;
}
