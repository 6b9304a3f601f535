#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "base/line_pattern.h"
#include "config/hint_line.h"

namespace {

const LinePattern& HintPattern() {
  static const LinePattern pattern("<p> game_hint ([^\n]+) ([^\n]+) \"([^\n\"]+)\"");
  return pattern;
}

// The linear matcher must give what the pattern gives, match or not, fields
// and all.
void ExpectSameAsPattern(const std::string& line) {
  std::vector<std::string> expected, got;
  const bool matches = HintPattern().Search(line, expected);
  EXPECT_EQ(MatchHintLine(line, got), matches) << line;
  if (matches) {
    EXPECT_EQ(got, expected) << line;
  }
}

TEST(MatchHintLine, GivesWhatThePatternGives) {
  const char* lines[] = {
      "<p> game_hint K bf2 \"$HOME/bf2\"",
      "<P> GAME_HINT w bf2 \"%ProgramFiles%\\EA Games\\Battlefield 2\"  trailing text",
      "text before <p> game_hint K bf2 \"a\" \"b\" after",
      "<p> game_hint K x y z \"path with \"quotes\" inside\"",
      "<p> game_hint K bf2 \"\"",
      "<p> game_hint K bf2 \"unclosed",
      "<p> game_hint K \"bf2\"",
      "<p> game_hint  K bf2 \"p\"",
      "<p> game_hint K  \"p\"",
      "<p> game_hint <p> game_hint K bf2 \"p\"",
      "<p> game_hint a \"x\" b \"y\"",
      "<p> game_hintK bf2 \"p\"",
      "<p> game_hint K bf2 \"p\"\"q\"",
      "<p> game_hint K bf2 \" \"",
      "",
      "<p> game_hint ",
  };
  for (const char* line : lines) ExpectSameAsPattern(line);

  // Lines built from the characters that matter, in random order.
  std::mt19937 random(14);
  const char pieces[][16] = {" ", "\"", "a", "<p> game_hint ", "<P> Game_Hint ", "x y", "\" ", " \""};
  for (int n = 0; n < 20000; ++n) {
    std::string line;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) line += pieces[random() % 8];
    ExpectSameAsPattern(line);
  }
}

// A long line that nearly matches costs the pattern time quadratic in its
// length; the matcher reads it once. (Checked for the result only: timing is
// measured by bench/, not by tests.)
TEST(MatchHintLine, LongLinesThatNearlyMatch) {
  std::string line = "<p> game_hint ";
  while (line.size() < 300000) line += "a ";
  std::vector<std::string> fields;
  EXPECT_FALSE(MatchHintLine(line + "\"", fields));
  EXPECT_TRUE(MatchHintLine(line + "\"p\"", fields));
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[2], "p");
  EXPECT_EQ(fields[1], "a");
}

}  // namespace
