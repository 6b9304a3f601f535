/*
 * Runs the pattern search, the line splitter and the small text helpers over inputs whose exact
 * results are written out beside them. The larger tests loop over a table and name the current row
 * in a trace, so a failure points to its input. Many inputs hold bytes that are not valid UTF-8,
 * NUL bytes or mixed line ends, since the helpers must pass on or replace such bytes in a fixed
 * way. The tests share no state; the one that reads files makes its own temporary directory.
 */
#include <gtest/gtest.h>

#include "base/line_pattern.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "support/temp_dir.h"

using Lines = std::vector<std::string>;

TEST(LinePattern, SearchesAnywhereIgnoringCaseAndKeepsCapturedCase) {
  struct Case {
    const char* pattern;
    std::string line;
    bool matches;
    // The groups' text in order; not compared for rows that must not match.
    Lines captures;
  };
  // The blank after "game" in the pattern is what keeps "game_os" from matching. A group that
  // matches nothing still yields an entry, as in {"bf2", ""}, so positions stay fixed.
  const Case cases[] = {
      {"<p> game ([^ ]+) \"([^\n\"]+)\"",
       "junk <P> GAME Bf2 \"Battlefield 2\" tail",
       true,
       {"Bf2", "Battlefield 2"}},
      {"<p> game ([^ ]+) \"([^\n\"]+)\"", "<p> game_os bf2 \"x\"", false, {}},
      {"<p> proxy ([^ ]+)", "<p> proxy host:8080 extra", true, {"host:8080"}},
      {"<p> game_os ([^ ]+) ([^\n]*)", "<p> game_os bf2 ", true, {"bf2", ""}},
      // Bytes that are not UTF-8 come back unchanged.
      {"<p> game ([^ ]+) ([^\n]+)", "<p> game \xe9t\xff /d\xc3\xa9/", true, {"\xe9t\xff", "/d\xc3\xa9/"}},
      {"a\\\\b", "xa\\b", true, {}},
      {"<p> rvsetup_ver ([^ \n]+) ([^\n]+)", "<p> rvsetup_ver K", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LinePattern pattern(c.pattern);
    ASSERT_TRUE(pattern.IsValid());
    Lines captures;
    EXPECT_EQ(pattern.Search(c.line, captures), c.matches);
    if (c.matches) {
      EXPECT_EQ(captures, c.captures);
    }
  }
}

TEST(LinePattern, HexClassSpansAToLowerFInCodeOrder) {
  // "A-f" runs from "A" to "f" by character code; with case ignored the
  // class also takes every letter.
  LinePattern pattern("^x([0-9a-fA-f]{2})y$");
  // The codes from "A" (0x41) to "f" (0x66) include the six signs between "Z" and "a". "z" (0x7A)
  // lies outside and is taken only because its capital "Z" lies inside; "g" comes in through "G"
  // in the same way.
  for (const char* accepted : {"x09y", "xaFy", "x[\\y", "x]^y", "x_`y", "xGzy", "xZgy"})
    EXPECT_TRUE(pattern.Search(accepted)) << accepted;
  // "@" (0x40) is the code just before "A" and "{" (0x7B) the one just after "z". One character
  // outside the class is enough to refuse the line.
  for (const char* refused : {"x{}y", "x|~y", "x@0y", "x.0y", "x0 y"})
    EXPECT_FALSE(pattern.Search(refused)) << refused;
}

TEST(LinePattern, InvalidPatternMatchesNothing) {
  LinePattern pattern("([unclosed");
  EXPECT_FALSE(pattern.IsValid());
  // The searched line is the pattern's own text, so falling back to a literal search would show up
  // here.
  EXPECT_FALSE(pattern.Search("([unclosed"));
}

TEST(TextLines, SplitsAtEveryLineEnd) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // "\r\n" counts as one end, "\n\r" as two, and an end at the very end of the text adds no
  // further line. In "a\r\r\nb\n\n" the first "\r" ends "a", "\r\n" ends an empty line, then "\n"
  // ends "b" and the last "\n" another empty line.
  const Case cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb\n\n", {"a", "", "b", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SplitTextLines(c.text), c.lines);
  }
}

TEST(TextLines, ReadsFilesAndReportsUnreadableOnes) {
  TempDir dir;
  // The length of 6 is needed because the text holds a NUL, at which a plain literal would be cut.
  WriteFile(dir.file("t"), std::string("x\r\ny\0z", 6));
  Lines lines;
  ASSERT_TRUE(ReadTextLines(dir.file("t"), lines));
  EXPECT_EQ(lines, (Lines{"x", std::string("y\0z", 3)}));
  EXPECT_TRUE(IsExistingFile(dir.file("t")));

  EXPECT_FALSE(ReadTextLines(dir.file("missing"), lines));
  EXPECT_FALSE(IsExistingFile(dir.file("missing")));
  EXPECT_FALSE(IsExistingFile(dir.path()));
  // Exists as a file but every read fails (even for root).
  UnreadableFile unreadable;
  EXPECT_TRUE(IsExistingFile(unreadable.path()));
  EXPECT_FALSE(ReadTextLines(unreadable.path(), lines));
}

TEST(TextUtil, UpperCaseStripAndSplit) {
  EXPECT_EQ(UpperCase("bf2 z\xc3\xa9\xff"), "BF2 Z\xc3\xa9\xff");
  EXPECT_EQ(StripTrailingSpace("a b \t\r "), "a b");
  EXPECT_EQ(StripTrailingSpace(" \t"), "");
  // Only blanks separate: the tab stays inside "l\tm", and runs of blanks give no empty parts.
  EXPECT_EQ(SplitAtBlanks("  k  l\tm n "), (Lines{"k", "l\tm", "n"}));
  EXPECT_EQ(SplitAtBlanks(""), Lines{});
}

// What servers and files say is shown and logged without control
// characters: no escape sequence reaches a terminal or a log reader.
TEST(TextUtil, ControlCharactersAreReplaced) {
  struct Case {
    const char* name;
    std::string text;
    std::string kept;      // LineBreaks::kKeep
    std::string replaced;  // LineBreaks::kReplace
  };
  // With kKeep "\r\n" becomes "\n" and a lone "\r" becomes "?"; with kReplace each of the two
  // bytes gives its own "?". A C1 character of two UTF-8 bytes gives a single "?". Bytes such as
  // 0x82 in the euro sign stay, being part of a longer character. Some literals are split because
  // a hex escape would otherwise swallow the digits or the "e" that follow.
  const Case cases[] = {
      {"plain", "Downloading rvgame.htm", "Downloading rvgame.htm", "Downloading rvgame.htm"},
      {"escape sequence", "a\x1b[2J\x1b]0;title\x07z", "a?[2J?]0;title?z", "a?[2J?]0;title?z"},
      {"line breaks and tabs", "one\ttwo\nthree\r\nfour\rfive", "one\ttwo\nthree\nfour?five",
       "one\ttwo?three??four?five"},
      {"NUL, backspace, DEL", std::string("a\0b\bc\x7f", 6), "a?b?c?", "a?b?c?"},
      {"C1 in UTF-8 (CSI, NEL)",
       "x\xc2\x9b"
       "31my\xc2\x85z",
       "x?31my?z", "x?31my?z"},
      {"lone C1 bytes",
       "x\x9b"
       "31m\x80y",
       "x?31m?y", "x?31m?y"},
      {"UTF-8 text stays", "Grüße \xc2\xa0\xe2\x82\xac \xf0\x9f\x8e\xae",
       "Grüße \xc2\xa0\xe2\x82\xac \xf0\x9f\x8e\xae", "Grüße \xc2\xa0\xe2\x82\xac \xf0\x9f\x8e\xae"},
      {"Latin-1 letters stay",
       "Gr\xfc\xdf"
       "e",
       "Gr\xfc\xdf"
       "e",
       "Gr\xfc\xdf"
       "e"},
      {"cut UTF-8 at the end", "a\xc2", "a\xc2", "a\xc2"},
      {"empty", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceControlCharacters(c.text, LineBreaks::kKeep), c.kept);
    EXPECT_EQ(ReplaceControlCharacters(c.text, LineBreaks::kReplace), c.replaced);
  }
}
