/*
 * Keeps module holds as text lines in a file. Load sorts the file's lines into parsed holds and
 * lines kept verbatim, Hold and Release edit the parsed holds in memory, and Save writes both
 * groups out. An edit reaches the disk only through Save, and a new Load drops edits not yet
 * saved. Holds and Release both compare entries through SameGameEntry, and Hold asks Holds first,
 * so the three agree on what counts as one entry.
 */
#include "config/game_holds.h"

#include <algorithm>

#include "base/bounded_read.h"
#include "base/file_replace.h"
#include "base/line_pattern.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "base/update_result.h"

namespace {

// A hold line as written: "<p> hold <kind> <abbreviation> <directory>", the
// directory last so that it may hold blanks.
const LinePattern& HoldLinePattern() {
  static const LinePattern pattern("<p> hold ([a-z]+) ([^ ]+) ([^\n]+)");
  return pattern;
}

// Folds the letters A to Z only, whatever the locale; other bytes pass through unchanged.
std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Far above any real list (a line per held module of every entry), far below
// what would hurt to read.
constexpr uint64_t kMaxHoldsBytes = 1u << 20;

std::string UnreadableText(const std::string& fileName) {
  return "ERROR:  The list of held modules \"" + fileName +
         "\" cannot be read.  It is left unchanged; check its permissions.";
}

}  // namespace

bool SameGameEntry(const std::string& abbreviationA, const std::string& pathA,
                   const std::string& abbreviationB, const std::string& pathB, bool windows) {
  const char separator = windows ? '\\' : '/';
  // On Windows "C:\Games\X" and "c:\games\x\" both become "C:\GAMES\X\" and so match; elsewhere
  // the letter case has to agree.
  auto key = [windows](const std::string& text) { return windows ? UpperCase(text) : text; };
  return key(abbreviationA) == key(abbreviationB) &&
         key(WithTrailingSeparator(pathA, separator)) == key(WithTrailingSeparator(pathB, separator));
}

bool GameHolds::Load(const std::string& fileName, std::string& errorText) {
  // Clearing comes first, so a failed load leaves the same empty lists as a missing file. Only the
  // return value and errorText tell the two apart.
  holds.clear();
  keptLines.clear();
  errorText.clear();
  std::string text;
  switch (ReadFileWithin(fileName, kMaxHoldsBytes, text)) {
    case BoundedRead::Missing:
      return true;
    case BoundedRead::Ok:
      break;
    case BoundedRead::TooLarge:
    case BoundedRead::Failed:
      errorText = UnreadableText(fileName);
      return false;
  }
  std::vector<std::string> fields;
  // "<p> hold Client bf4 C:\My Games" gives kind "client", abbreviation "bf4" and path "C:\My
  // Games". Empty lines are dropped, and repeated holds are not filtered here.
  for (const std::string& line : SplitTextLines(text)) {
    // The statement's letter case is free; the kind is compared as a word.
    if (HoldLinePattern().Search(line, fields))
      holds.push_back({LowerCase(fields[0]), fields[1], StripTrailingSpace(fields[2])});
    else if (!line.empty())
      keptLines.push_back(line);
  }
  return true;
}

bool GameHolds::Save(const std::string& fileName, std::string& errorText) const {
  errorText.clear();
  const std::string lineEnd = windows_ ? "\r\n" : "\n";
  std::string content;
  // Holds go first and the kept lines after them, so a file that mixed the two comes back
  // regrouped, with the order inside each group preserved.
  for (const GameHold& hold : holds)
    content += "<p> hold " + hold.kind + " " + hold.abbreviation + " " + hold.path + lineEnd;
  for (const std::string& line : keptLines) content += line + lineEnd;
  std::string reason;
  // A new list is its owner's alone; an existing one keeps its bits, so a
  // mode the user chose is never widened.
  const bool saved = IsExistingFile(fileName) ? ReplaceFileContent(fileName, content, reason)
                                              : WritePrivateFile(fileName, content, reason);
  if (saved) return true;
  errorText = "ERROR:  Cannot save the list of held modules to \"" + fileName + "\" (" + reason +
              ").  The previous list is unchanged.";
  return false;
}

bool GameHolds::Holds(const std::string& abbreviation, const std::string& path,
                      const std::string& kind) const {
  return std::any_of(holds.begin(), holds.end(), [&](const GameHold& hold) {
    // The kind must match exactly. Load stores it in lower case, so callers have to pass the
    // lower-case word.
    return hold.kind == kind && SameGameEntry(hold.abbreviation, hold.path, abbreviation, path, windows_);
  });
}

bool GameHolds::Hold(const std::string& abbreviation, const std::string& path, const std::string& kind) {
  // Keeps an entry and kind from being added twice; the spelling stored first stays.
  if (Holds(abbreviation, path, kind)) return false;
  holds.push_back({kind, abbreviation, path});
  return true;
}

bool GameHolds::Release(const std::string& abbreviation, const std::string& path, const std::string& kind) {
  const auto before = holds.size();
  // Removes every match, not just the first, because a file may list the same hold more than once
  // and one left behind would keep the module held.
  holds.erase(std::remove_if(holds.begin(), holds.end(),
                             [&](const GameHold& hold) {
                               return hold.kind == kind && SameGameEntry(hold.abbreviation, hold.path,
                                                                         abbreviation, path, windows_);
                             }),
              holds.end());
  return holds.size() != before;
}

int32_t LoadGameHolds(GameHolds& holds, std::string& errorText) {
  // A missing file counts as Ok, with no holds.
  return holds.Load(kGameHoldsFileName, errorText) ? UpdateResult::Ok : UpdateResult::ConfigUnreadable;
}
