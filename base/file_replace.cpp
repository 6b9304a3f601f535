#include "base/file_replace.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "base/scratch_file.h"

bool ReplaceFileContent(const std::string& fileName, const std::string& content, std::string& reason) {
  reason.clear();
  errno = 0;
  std::unique_ptr<ScratchFile> file = ScratchFile::CreateBeside(fileName);
  if (file && file->Write(content.data(), content.size()) && file->MoveTo(fileName)) return true;
  reason = errno != 0 ? std::strerror(errno) : "the file could not be written";
  return false;
}

bool WritePrivateFile(const std::string& fileName, const std::string& content, std::string& reason) {
  reason.clear();
  errno = 0;
  std::unique_ptr<ScratchFile> file = ScratchFile::CreateBeside(fileName);
  if (file && file->Write(content.data(), content.size()) && file->MovePrivateTo(fileName)) return true;
  reason = errno != 0 ? std::strerror(errno) : "the file could not be written";
  return false;
}
