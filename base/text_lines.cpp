/*
 * Text is split in one pass, each line end closing the line before it. The file reader first loads
 * the whole file in binary mode, so that CR and LF reach the splitter untranslated. It fills the
 * caller's list only after a complete read.
 */
#include "base/text_lines.h"

#include <cstdio>
#include <filesystem>

#include "base/file_ptr.h"
#include "base/utf16_text.h"

std::vector<std::string> SplitTextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise add an empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

bool ReadTextLines(const std::string& fileName, std::vector<std::string>& lines) {
  lines.clear();
  FilePtr file = OpenFile(fileName, "rb");
  if (!file) return false;
  std::string text;
  char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
  // fread gives 0 both at the end of the file and on an error; ferror tells them apart.
  if (std::ferror(file.get())) return false;
  lines = SplitTextLines(text);
  return true;
}

bool IsExistingFile(const std::string& fileName) {
  std::error_code ec;
  const auto status = std::filesystem::status(PathFromUtf8(fileName), ec);
  return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}
