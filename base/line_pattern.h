// A pattern of the program's text files: a POSIX extended regular expression
// that is searched for anywhere in a line (or any text), by default with
// letter case ignored, while the captured fields keep the case in which they
// are written.
//
// Lines are taken byte for byte (each byte one character), so text in any
// encoding matches the same way and captures come back exactly as written.
// Matching is done by wxRegEx (PCRE2 in wx 3.2): character ranges run in
// character-code order whatever the locale, so "[0-9a-fA-f]" spans "A" to "f".
#pragma once

#include <memory>
#include <string>
#include <vector>

class wxRegEx;

enum class LetterCase { kIgnored, kExact };

class LinePattern {
 public:
  explicit LinePattern(const std::string& pattern, LetterCase letterCase = LetterCase::kIgnored);
  ~LinePattern();
  LinePattern(const LinePattern&) = delete;
  LinePattern& operator=(const LinePattern&) = delete;

  bool IsValid() const;
  // True when the pattern occurs in the line; then captures holds the
  // groups 1..n of the first match.
  bool Search(const std::string& line, std::vector<std::string>& captures) const;
  bool Search(const std::string& line) const;
  // The byte offset just after the first match, or npos when there is none.
  size_t MatchEnd(const std::string& text) const;

 private:
  std::unique_ptr<wxRegEx> regex_;
};
