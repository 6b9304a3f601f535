#include "engine/file_install.h"

#include <filesystem>
#include <memory>

#include "base/file_ptr.h"
#include "base/scratch_file.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "base/utf16_text.h"

bool CopyFileInto(const std::string& source, const std::string& target) {
  if (!IsExistingFile(source)) return false;
  std::unique_ptr<ScratchFile> copy = ScratchFile::CreateBeside(target);
  return copy && copy->AppendFile(source) && copy->MoveTo(target);
}

namespace {

// On disk, with the permission bits `target` has, before it can be renamed
// over `target`.
bool PrepareToReplace(const std::string& path, const std::string& target) {
  FilePtr file = OpenFile(path, "r+b");
  return file && TakePermissionsOf(file.get(), target) && FlushToDisk(file.get()) && CloseFile(file);
}

}  // namespace

bool MoveFileInto(const std::string& source, const std::string& target) {
  if (!IsExistingFile(source)) return false;
  if (PrepareToReplace(source, target) && ReplaceByRename(source, target)) {
    // A file system that cannot sync directories still has the file in place.
    SyncDirectory(Utf8FromPath(PathFromUtf8(target).parent_path()));
    return true;
  }
  // Another file system, or a target that cannot be replaced: the copy
  // decides.
  if (!CopyFileInto(source, target)) return false;
  RemoveFile(source);
  return true;
}
