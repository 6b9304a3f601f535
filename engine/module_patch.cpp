/*
 * Builds the new module library from the installed one and a small downloaded patch, and stores
 * the result as a module page. TryModulePatch picks a patch by the digests of the installed bytes,
 * then downloads, checks and applies it, and checks the library made before it writes the page.
 * PatchLine and ReadPatchLine are two directions of one text format, so a change to either needs
 * the same change in the other and in the pattern.
 */
#include "engine/module_patch.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/binary_patch.h"
#include "base/bounded_read.h"
#include "base/bounds.h"
#include "base/file_ptr.h"
#include "base/line_pattern.h"
#include "base/md5.h"
#include "base/run_log.h"
#include "base/scratch_file.h"
#include "base/text_util.h"
#include "base/update_result.h"
#include "config/module_names.h"

namespace {

// Our own line, so read exactly as PatchLine writes it.
const char kPatchLine[] =
    "<p> rvpatch ([CAS]) ([A-Za-z]) ([0-9]{1,9}) ([0-9]{1,9}) ([0-9]{1,15}) ([0-9A-F]{32}) ([0-9A-F]{32}) "
    "([0-9A-F]{32})";

// The whole and the tail digest (without the first byte) of bytes in memory.
struct Digests {
  std::string whole, tail;
};
Digests DigestsOf(const std::string& bytes) {
  // Without this exit, size() - 1 below would wrap around to a huge length. Empty input gives two
  // empty strings instead of digests.
  if (bytes.empty()) return {};
  Md5 whole, tail;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  whole.Update(data, bytes.size());
  tail.Update(data + 1, bytes.size() - 1);
  return {whole.Finish(), tail.Finish()};
}

// The listed patch whose earlier version the installed module is.
const ModulePatch* PatchFrom(const LatestModuleSet& set, const ModuleKind& kind, const Digests& installed) {
  // The digests decide, not a version number read from the installed file. The first fitting patch
  // in list order wins, and one listed from a version to itself is passed over.
  for (const ModulePatch& patch : set.patches)
    if (patch.kind == kind.letter && patch.toVersion == set.*(kind.version) &&
        patch.fromVersion != patch.toVersion && patch.fromDigest == installed.whole &&
        patch.fromTailDigest == installed.tail)
      return &patch;
  return nullptr;
}

}  // namespace

std::string PatchLine(PlatformLetter letter, const ModulePatch& patch) {
  return "<p> rvpatch " + std::string(1, patch.kind) + " " + std::string(1, letter) + " " +
         std::to_string(patch.toVersion) + " " + std::to_string(patch.fromVersion) + " " +
         std::to_string(patch.size) + " " + patch.digest + " " + patch.fromDigest + " " +
         patch.fromTailDigest;
}

bool ReadPatchLine(const std::string& line, PlatformLetter& letter, ModulePatch& patch) {
  static const LinePattern pattern(kPatchLine, LetterCase::kExact);
  std::vector<std::string> fields;
  // On a line that does not match, the caller's letter and patch stay as they were.
  if (!pattern.Search(line, fields) || fields.size() != 8) return false;
  patch.kind = fields[0][0];
  letter = fields[1][0];
  patch.toVersion = LeadingNumber(fields[2]);
  patch.fromVersion = LeadingNumber(fields[3]);
  // The pattern's digit limits keep the numbers in range: 15 digits fit in 64 bits, so stoull
  // cannot overflow, and nine digits stay below 2,147,483,647.
  patch.size = std::stoull(fields[4]);
  patch.digest = fields[5];
  patch.fromDigest = fields[6];
  patch.fromTailDigest = fields[7];
  return true;
}

ModulePageHeader ModulePageHeaderFor(PlatformLetter letter, char kind, int32_t version) {
  ModulePageHeader header;
  header.name = ModuleBaseName(letter, kind, version) + "." + LibraryExtensionForLetter(letter);
  // Letter first, then kind: letter L and kind C give "LC". PatchLine writes them the other way
  // round.
  header.tag = std::string(1, letter) + kind;
  return header;
}

// The page file is not touched until the library made has the published digests. A write that
// fails can still leave part of a page there, so the caller may use it only on Ok.
std::optional<int32_t> TryModulePatch(RVGameUpdater& updater, const PatchAttempt& attempt,
                                      std::string& errorText) {
  const LatestModuleSet& set = attempt.set;
  const ModuleKind& kind = attempt.kind;
  if (set.patches.empty()) return std::nullopt;
  const uint64_t maxBytes = GetBounds().expandedBytes;
  // The installed bytes are read once: the digests that choose the patch are
  // those of the very reference it is applied to.
  std::string reference;
  if (ReadFileWithin(attempt.installed, maxBytes, reference) != BoundedRead::Ok) return std::nullopt;
  const ModulePatch* patch = PatchFrom(set, kind, DigestsOf(reference));
  if (!patch) return std::nullopt;

  const int32_t version = set.*(kind.version);
  const std::string name = ModulePatchName(set.platformLetter, kind.letter, version, patch->fromVersion);
  auto fallBack = [&name](const std::string& why) -> std::optional<int32_t> {
    LogLine("patch " + name + " not used (" + why + "): fetching the page");
    return std::nullopt;
  };
  std::unique_ptr<ScratchFile> file = CreateTemporaryFile();
  if (!file || !file->Close()) return fallBack("no temporary file");
  std::string text;
  // The smaller limit holds: a patch listed with 5000 bytes is fetched with a limit of 5000, and a
  // huge listed size cannot raise the general file bound.
  const int32_t fetched = updater.DownloadUpTo(
      updater.BuildFileUrlList(ModulePageServerPath(attempt.abbreviation, name)), file->path(),
      attempt.callback, text, std::min(patch->size, GetBounds().fileBytes));
  // Cancelling is the one download failure passed on; nullopt would make the caller start fetching
  // the page after the user had stopped the run.
  if (fetched == UpdateResult::Canceled) {
    errorText = text;
    return fetched;
  }
  if (fetched != UpdateResult::Ok)
    return fallBack("download result " + std::to_string(fetched) + ": " + text);
  std::string bytes;
  // The read limit only stops a longer file. One of 4000 bytes listed as 5000 reads without error,
  // so the size is compared as well.
  if (ReadFileWithin(file->path(), patch->size, bytes) != BoundedRead::Ok || bytes.size() != patch->size)
    return fallBack("not of its listed size");
  if (DigestsOf(bytes).whole != patch->digest) return fallBack("not its listed digest");
  std::string library;
  if (!ApplyBinaryPatch(reference, bytes, maxBytes, library)) return fallBack("does not apply");
  const Digests made = DigestsOf(library);
  if (made.whole != set.*(kind.digest) || made.tail != set.*(kind.tailDigest))
    return fallBack("gives another library");
  // The page is kept as if it had been fetched: written here from the
  // checked library, it converts into that library again.
  const std::string page =
      MakeModulePage(library, ModulePageHeaderFor(set.platformLetter, kind.letter, version));
  // Into the page file as it is (a temporary file of this process, with its mode).
  FilePtr out = OpenFile(attempt.pageFile, "wb");
  const bool written =
      out && !page.empty() && std::fwrite(page.data(), 1, page.size(), out.get()) == page.size();
  // CloseFile comes first in the test so that it runs even after a failed write; buffered bytes
  // may reach the disk only then, so its failure counts too.
  if (!CloseFile(out) || !written) return fallBack("the page could not be written");
  LogLine("patched " + attempt.installed + " from version " + std::to_string(patch->fromVersion) + " to " +
          std::to_string(version) + " with " + name + " (" + std::to_string(bytes.size()) + " bytes)");
  return UpdateResult::Ok;
}

int32_t RVGameUpdater::DownloadUpTo(const std::vector<std::string>& urls, const std::string& destination,
                                    const ProgressCallback& callback, std::string& errorText,
                                    uint64_t maxBytes) {
  return DownloadWithin(urls, destination, callback, errorText, maxBytes);
}
