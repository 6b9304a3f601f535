/*
 * Turns the map of remembered reads into text and back, and moves that text to and from disk.
 * Saving formats the whole map and replaces the file's content in one call; loading checks the
 * size, reads the bytes and leaves the rest to the parser. Formatting and parsing must agree on
 * the order of the fields, the single blank between them and the "-" for an empty digest, because
 * a line that fails to parse is dropped without a report.
 */
#include "config/module_reads_file.h"

#include <charconv>
#include <vector>

#include "base/file_ptr.h"
#include "base/file_replace.h"
#include "base/system_calls.h"
#include "base/text_lines.h"
#include "base/text_util.h"

namespace {

bool IsDigestText(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (HexDigitValue(c, HexLetters::kUpperOnly) < 0) return false;
  return true;
}

// The next blank-separated field of line from pos; empty at the end.
std::string NextField(const std::string& line, size_t& pos) {
  // Two blanks in a row give an empty field, which the number and digest parsers both refuse.
  const size_t start = pos;
  while (pos < line.size() && line[pos] != ' ') ++pos;
  std::string field = line.substr(start, pos - start);
  if (pos < line.size()) ++pos;  // the one blank after it
  return field;
}

template <typename Number>
bool ParseNumber(const std::string& field, Number& value) {
  if (field.empty()) return false;
  const char* end = field.data() + field.size();
  // A value too large for the field's type gives an error code, and stopping before the end
  // refuses text such as "12x".
  const auto result = std::from_chars(field.data(), end, value);
  return result.ec == std::errc() && result.ptr == end;
}

bool ParseDigest(const std::string& field, std::string& digest) {
  if (field == "-") {
    digest.clear();
    return true;
  }
  if (!IsDigestText(field)) return false;
  digest = field;
  return true;
}

bool ParseLine(const std::string& line, std::string& path, RememberedRead& read) {
  size_t pos = 0;
  FileIdentity& key = read.key;
  // The calls share pos and run from left to right, so their order is the order of the fields in
  // the line.
  if (!ParseNumber(NextField(line, pos), key.device) || !ParseNumber(NextField(line, pos), key.inode) ||
      !ParseNumber(NextField(line, pos), key.size) || !ParseNumber(NextField(line, pos), key.modifiedNs) ||
      !ParseNumber(NextField(line, pos), key.changedNs) || !ParseNumber(NextField(line, pos), read.version) ||
      !ParseDigest(NextField(line, pos), read.whole) || !ParseDigest(NextField(line, pos), read.tail))
    return false;
  // The digests must fit the size: a file of 0 bytes has neither, one of 1 byte has only the whole
  // digest, and from 2 bytes on both are required.
  if (key.size < 0 || (read.tail.empty() != (key.size < 2)) || (read.whole.empty() != (key.size < 1)))
    return false;
  path = line.substr(pos);
  return !path.empty();
}

}  // namespace

std::string FormatRememberedReads(const RememberedReads& reads) {
  std::string text = std::string(kRememberedReadsHeader) + "\n";
  size_t count = 0;
  for (const auto& [path, read] : reads) {
    // A name with a line end could not be read back.
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos) continue;
    const FileIdentity& k = read.key;
    const std::string line = std::to_string(k.device) + " " + std::to_string(k.inode) + " " +
                             std::to_string(k.size) + " " + std::to_string(k.modifiedNs) + " " +
                             std::to_string(k.changedNs) + " " + std::to_string(read.version) + " " +
                             (read.whole.empty() ? "-" : read.whole) + " " +
                             (read.tail.empty() ? "-" : read.tail) + " " + path + "\n";
    // Stops at the first entry over a bound, so the paths last in map order are lost. The text
    // stays within the size that LoadRememberedReads accepts.
    if (++count > kMaxRememberedReads || text.size() + line.size() > kMaxRememberedReadsBytes) break;
    text += line;
  }
  return text;
}

RememberedReads ParseRememberedReads(const std::string& text) {
  RememberedReads reads;
  const std::vector<std::string> lines = SplitTextLines(text);
  if (lines.empty() || lines[0] != kRememberedReadsHeader) return reads;
  for (size_t i = 1; i < lines.size() && reads.size() < kMaxRememberedReads; ++i) {
    std::string path;
    RememberedRead read;
    // When a path occurs twice, the later line wins.
    if (ParseLine(lines[i], path, read)) reads[path] = std::move(read);
  }
  return reads;
}

RememberedReads LoadRememberedReads(const std::string& fileName) {
  FilePtr file = OpenFile(fileName, "rb");
  if (!file) return {};
  const int64_t size = OpenFileSize(file.get());
  if (size < 0 || static_cast<uint64_t>(size) > kMaxRememberedReadsBytes) return {};
  // One byte more than the size tells a file that grew meanwhile.
  std::string text(static_cast<size_t>(size) + 1, '\0');
  const size_t got = std::fread(text.data(), 1, text.size(), file.get());
  // A file that shrank meanwhile is still parsed, as far as it was read.
  if (std::ferror(file.get()) || got > static_cast<size_t>(size)) return {};
  text.resize(got);
  return ParseRememberedReads(text);
}

bool SaveRememberedReads(const std::string& fileName, const RememberedReads& reads) {
  std::string reason;
  return ReplaceFileContent(fileName, FormatRememberedReads(reads), reason);
}
