#include "base/line_pattern.h"

#include <wx/log.h>
#include <wx/regex.h>

namespace {
// One byte, one character: Latin-1 maps every byte value to the code point
// of the same number, so positions in the wx string are byte offsets.
wxString BytesToWx(const std::string& bytes) { return wxString(bytes.data(), wxConvISO8859_1, bytes.size()); }
}  // namespace

LinePattern::LinePattern(const std::string& pattern, LetterCase letterCase) {
  wxLogNull quiet;  // a bad pattern must not open an error window
  const int flags = wxRE_EXTENDED | (letterCase == LetterCase::kIgnored ? wxRE_ICASE : 0);
  regex_ = std::make_unique<wxRegEx>(BytesToWx(pattern), flags);
}

LinePattern::~LinePattern() = default;

bool LinePattern::IsValid() const { return regex_->IsValid(); }

bool LinePattern::Search(const std::string& line, std::vector<std::string>& captures) const {
  captures.clear();
  if (!regex_->IsValid()) return false;
  wxLogNull quiet;
  if (!regex_->Matches(BytesToWx(line))) return false;
  const size_t groups = regex_->GetMatchCount();
  for (size_t i = 1; i < groups; ++i) {
    size_t start = 0, length = 0;
    if (regex_->GetMatch(&start, &length, i) && start <= line.size())
      captures.push_back(line.substr(start, length));
    else
      captures.emplace_back();
  }
  return true;
}

bool LinePattern::Search(const std::string& line) const {
  std::vector<std::string> unused;
  return Search(line, unused);
}

size_t LinePattern::MatchEnd(const std::string& text) const {
  if (!regex_->IsValid()) return std::string::npos;
  wxLogNull quiet;
  size_t start = 0, length = 0;
  if (!regex_->Matches(BytesToWx(text)) || !regex_->GetMatch(&start, &length, 0)) return std::string::npos;
  return start + length;
}
