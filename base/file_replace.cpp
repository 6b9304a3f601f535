/*
 * Builds new content in scratch files beside the targets and moves them into place only once they
 * are completely written. The three functions differ in the final move: a replacing one, two close
 * together, or the private one. They share one way of reporting: errno is cleared at the start and
 * turned into text at the first step that fails.
 */
#include "base/file_replace.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/scratch_file.h"
#include "base/system_calls.h"

bool ReplaceFileContent(const std::string& fileName, const std::string& content, std::string& reason) {
  reason.clear();
  // Without this, an error left by some earlier call could be reported as the cause here.
  errno = 0;
  std::unique_ptr<ScratchFile> file = ScratchFile::CreateBeside(fileName);
  if (file && file->Write(content.data(), content.size()) && file->MoveTo(fileName)) return true;
  // Read while the scratch file object still exists, so its cleanup cannot change errno first. A
  // zero means that no system call left a cause, hence the fixed text.
  reason = errno != 0 ? std::strerror(errno) : "the file could not be written";
  return false;
}

bool ReplaceFilePair(const std::string& fileName, const std::string& content,
                     const std::string& companionName, const std::string& companionContent,
                     std::string& reason) {
  reason.clear();
  errno = 0;
  auto failed = [&reason](const std::string& name) {
    reason = name + ": " + (errno != 0 ? std::strerror(errno) : "the file could not be written");
    return false;
  };
  std::unique_ptr<ScratchFile> file = ScratchFile::CreateBeside(fileName);
  // Both files go through their preparation before either rename, so a full disk, for example,
  // shows up while the old pair is still in place.
  if (!file || !file->Write(content.data(), content.size()) || !file->PrepareMove(fileName))
    return failed(fileName);
  std::unique_ptr<ScratchFile> companion = ScratchFile::CreateBeside(companionName);
  if (!companion || !companion->Write(companionContent.data(), companionContent.size()) ||
      !companion->PrepareMove(companionName))
    return failed(companionName);
  // Nothing but the two renames between the old pair and the new one.
  if (!file->MoveUnsyncedTo(fileName)) return failed(fileName);
  const bool moved = companion->MoveUnsyncedTo(companionName);
  const int renameError = errno;  // the syncs below must not replace it
  SyncDirectory(std::filesystem::path(fileName).parent_path().string());  // the pair's one directory
  errno = renameError;
  // When only the second rename failed, fileName already holds its new content beside the old
  // companion, and the reason names the companion.
  return moved || failed(companionName);
}

bool WritePrivateFile(const std::string& fileName, const std::string& content, std::string& reason) {
  reason.clear();
  errno = 0;
  std::unique_ptr<ScratchFile> file = ScratchFile::CreateBeside(fileName);
  if (file && file->Write(content.data(), content.size()) && file->MovePrivateTo(fileName)) return true;
  reason = errno != 0 ? std::strerror(errno) : "the file could not be written";
  return false;
}
