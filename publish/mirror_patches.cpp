/*
 * Makes binary patches that lead from earlier published versions of a module to its new library.
 * WriteModulePatches finds the earlier pages in the game's download directory, converts each back
 * into a library, compares it with the new one and stores the patch beside the pages, adding a
 * line for it to the caller's text. An earlier page that cannot be converted is passed over, while
 * a patch that cannot be made or written ends the work.
 */
#include "publish/mirror_patches.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/binary_patch.h"
#include "base/bounded_read.h"
#include "base/bounds.h"
#include "base/file_replace.h"
#include "base/md5.h"
#include "base/scratch_file.h"
#include "config/module_names.h"
#include "engine/convert_htm.h"
#include "engine/module_patch.h"

namespace fs = std::filesystem;

namespace {

// `from` must not exceed the size, or the unsigned subtraction wraps; the one call that passes 1
// relies on PageLibrary refusing libraries under two bytes.
std::string Md5Of(const std::string& bytes, size_t from) {
  Md5 md5;
  md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()) + from, bytes.size() - from);
  return md5.Finish();
}

// The earlier versions of the module whose pages the tree holds, newest first.
std::vector<int32_t> EarlierVersions(const MirrorModule& module, const fs::path& directory) {
  std::vector<int32_t> versions;
  const std::string prefix = ModuleBaseName(module.letter, module.kind, 0).substr(0, 2);
  std::error_code ec;
  // A directory that cannot be read ends the loop without an error, so no version is found and no
  // patch is made.
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Two characters of prefix, six digits and four more make 12; six digits also keep std::stoi
    // within range.
    if (name.size() != 12 || name.compare(0, 2, prefix) != 0) continue;
    const std::string digits = name.substr(2, 6);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const int32_t version = std::stoi(digits);
    // Rebuilding the name checks the part not looked at yet, and the strict comparison leaves out
    // the new version's own page.
    if (version < module.version && ModulePageName(module.letter, module.kind, version) == name)
      versions.push_back(version);
  }
  std::sort(versions.begin(), versions.end(), std::greater<int32_t>());
  return versions;
}

// The library a page of the tree converts into; false when it does not.
bool PageLibrary(const std::string& page, std::string& library) {
  // Closed before use because the conversion and the bounded read both go by its path.
  std::unique_ptr<ScratchFile> file = CreateTemporaryFile();
  if (!file || !file->Close()) return false;
  std::string ignored;
  return ConvertHtm(page, file->path(), ignored) == 0 &&
         ReadFileWithin(file->path(), GetBounds().expandedBytes, library) == BoundedRead::Ok &&
         library.size() >= 2;
}

}  // namespace

// On failure `lines` and the directory keep the patches finished before it.
bool WriteModulePatches(const MirrorModule& module, const std::string& library, int count,
                        const std::string& root, std::string& lines, std::string& reason) {
  const fs::path directory = fs::path(root) / "downloads" / module.game;
  const std::string newDigest = Md5Of(library, 0);
  int written = 0;
  for (const int32_t from : EarlierVersions(module, directory)) {
    // Only written patches count: with a count of 2 and versions 5, 4 and 3, an unconvertible 4
    // still leaves patches from 5 and 3.
    if (written >= count) break;
    std::string earlier;
    if (!PageLibrary((directory / ModulePageName(module.letter, module.kind, from)).string(), earlier))
      continue;
    ModulePatch patch;
    patch.kind = module.kind;
    patch.toVersion = module.version;
    patch.fromVersion = from;
    patch.fromDigest = Md5Of(earlier, 0);
    patch.fromTailDigest = Md5Of(earlier, 1);
    // The same library under an earlier version needs no patch.
    if (patch.fromDigest == newDigest) continue;
    std::string bytes;
    if (!MakeBinaryPatch(earlier, library, bytes)) {
      reason = "cannot make the patch from version " + std::to_string(from) + " of " + module.library;
      return false;
    }
    patch.size = bytes.size();
    patch.digest = Md5Of(bytes, 0);
    const fs::path target = directory / ModulePatchName(module.letter, module.kind, module.version, from);
    std::string why;
    if (!ReplaceFileContent(target.string(), bytes, why)) {
      reason = "cannot write " + target.string() + ": " + why;
      return false;
    }
    // Added only once the patch file is in place, so no line names a patch that failed to be
    // written.
    lines += PatchLine(module.letter, patch) + "<br>\n";
    ++written;
  }
  return true;
}
