#include "engine/file_install.h"

#include <memory>

#include "config/text_lines.h"
#include "engine/scratch_file.h"

bool CopyFileInto(const std::string& source, const std::string& target) {
  if (!IsExistingFile(source)) return false;
  std::unique_ptr<ScratchFile> copy = ScratchFile::CreateBeside(target);
  return copy && copy->AppendFile(source) && copy->MoveTo(target);
}
