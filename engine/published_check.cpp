/*
 * Decides whether a module library or module page matches the published digests. Libraries are
 * compared directly, while pages are first converted into a scratch library. The two functions
 * that return a copy run their checks on that copy and not on the source, so a later change to the
 * source does not matter.
 */
#include "engine/published_check.h"

#include <cstdio>
#include <memory>

#include "base/digest.h"
#include "base/file_ptr.h"
#include "base/file_replace.h"
#include "base/scratch_file.h"
#include "base/update_result.h"
#include "config/module_names.h"
#include "engine/convert_htm.h"
#include "engine/file_install.h"

namespace {

// A private copy of `source` in this process's temporary directory; null
// when it cannot be made.
std::unique_ptr<ScratchFile> PrivateCopy(const std::string& source) {
  std::unique_ptr<ScratchFile> copy = CreateTemporaryFile();
  if (!copy || !copy->Close() || !CopyFileInto(source, copy->path())) return nullptr;
  return copy;
}

}  // namespace

bool HoldsPublishedModule(const std::string& path, const LatestModuleSet& set, const ModuleKind& kind) {
  const std::string& digest = set.*(kind.digest);
  const std::string& tailDigest = set.*(kind.tailDigest);
  // Empty published digests are refused before the file is read, so two empty strings never pass
  // as a match.
  if (digest.empty() || tailDigest.empty() || IsUnpublishedModule(digest, tailDigest)) return false;
  const FileDigestPair digests = FileDigests(path);
  return digests.whole == digest && digests.tail == tailDigest;
}

bool HonoursNotYetSupported(const LatestModuleSet& set, const ModuleKind& kind, bool keysPinned) {
  return !keysPinned || IsUnpublishedModule(set.*(kind.digest), set.*(kind.tailDigest));
}

bool CutPageToHead(const std::string& page) {
  std::string head;
  {
    // The inner block closes the page before ReplaceFileContent replaces it; Windows can refuse to
    // replace an open file.
    FilePtr file = OpenFile(page, "rb");
    if (!file) return false;
    char buffer[kPageHeadBytes];
    // Only the bytes really read are kept, so a page shorter than the buffer keeps its whole
    // content.
    head.assign(buffer, std::fread(buffer, 1, sizeof buffer, file.get()));
  }
  std::string reason;
  return ReplaceFileContent(page, head, reason);
}

std::unique_ptr<ScratchFile> CheckedModuleCopy(const std::string& source, const LatestModuleSet& set,
                                               const ModuleKind& kind) {
  std::unique_ptr<ScratchFile> copy = PrivateCopy(source);
  if (!copy || !HoldsPublishedModule(copy->path(), set, kind)) return nullptr;
  return copy;
}

std::unique_ptr<ScratchFile> CheckedPageCopy(const std::string& source, const LatestModuleSet& set,
                                             const ModuleKind& kind, bool keysPinned) {
  std::unique_ptr<ScratchFile> page = PrivateCopy(source);
  const std::unique_ptr<ScratchFile> library = CreateTemporaryFile();
  if (!page || !library || !library->Close()) return nullptr;
  std::string ignored;
  const int32_t converted = ConvertHtm(page->path(), library->path(), ignored);
  // This result leaves no library to compare, so the set and keysPinned decide instead. Any other
  // page must convert with Ok and give the published library.
  if (converted == UpdateResult::GameNotSupported) {
    if (!HonoursNotYetSupported(set, kind, keysPinned) || !CutPageToHead(page->path())) return nullptr;
  } else if (converted != UpdateResult::Ok || !HoldsPublishedModule(library->path(), set, kind)) {
    return nullptr;
  }
  // Only the page goes to the caller; the converted library served the check alone.
  return page;
}
