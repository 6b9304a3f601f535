// The "rvgame.htm" reader on any bytes; and the one-pass install-hint matcher
// against the pattern it stands for, line by line.
#include <cstddef>
#include <cstdint>

#include "base/line_pattern.h"
#include "base/text_lines.h"
#include "config/global_config.h"
#include "config/hint_line.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::File("rvgame.htm");
  fuzz::Write(path, data, size);
  GlobalConfig config('K', OsIdentity{"Unix", 0, 6, 1}, "/tmp");
  std::string error;
  config.Load(path, error);
  config.SupportedGamesText();

  static const LinePattern hint("<p> game_hint ([^\n]+) ([^\n]+) \"([^\n\"]+)\"");
  std::vector<std::string> expected, got;
  for (const std::string& line : SplitTextLines(std::string(reinterpret_cast<const char*>(data), size))) {
    // The pattern engine gives up on long lines that nearly match; compare
    // where it always finishes.
    if (line.size() > 512) continue;
    const bool matches = hint.Search(line, expected);
    fuzz::Check(MatchHintLine(line, got) == matches, "hint matcher agrees on a match");
    if (matches) fuzz::Check(got == expected, "hint matcher gives the pattern's fields");
  }
  return 0;
}
