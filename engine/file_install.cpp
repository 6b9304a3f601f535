#include "engine/file_install.h"

#include <memory>

#include "base/text_lines.h"
#include "base/scratch_file.h"

bool CopyFileInto(const std::string& source, const std::string& target) {
  if (!IsExistingFile(source)) return false;
  std::unique_ptr<ScratchFile> copy = ScratchFile::CreateBeside(target);
  return copy && copy->AppendFile(source) && copy->MoveTo(target);
}
