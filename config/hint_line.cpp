#include "config/hint_line.h"

#include <cstring>

namespace {

const char kMarker[] = "<p> game_hint ";
constexpr size_t kMarkerLength = sizeof kMarker - 1;

bool MarkerAt(const std::string& line, size_t at) {
  if (line.size() - at < kMarkerLength) return false;
  for (size_t i = 0; i < kMarkerLength; ++i) {
    char c = line[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kMarker[i]) return false;
  }
  return true;
}

}  // namespace

// After the marker, the pattern needs: field 1 (at least one character), a
// blank at j, field 2 (at least one character), a blank and a quote at q, the
// expression (at least one character, no quote) and a closing quote. Both
// first fields are greedy, so the match takes the last quote q that can open
// an expression, and the last blank j that leaves field 2 non-empty before
// it. Neither depends on where the marker stands, so one pass finds them and
// the leftmost marker that leaves room for field 1 decides.
bool MatchHintLine(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  const size_t n = line.size();
  if (line.find('\n') != std::string::npos || n < kMarkerLength + 7) return false;

  // The last opening quote: blank before it, a non-quote after it, and a
  // closing quote later on.
  size_t q = std::string::npos, close = std::string::npos;
  size_t nextQuote = std::string::npos;  // first quote after position i
  for (size_t i = n; i-- > 1;) {
    if (line[i] == '"' && line[i - 1] == ' ' && nextQuote != std::string::npos && nextQuote >= i + 2) {
      q = i;
      close = nextQuote;
      break;
    }
    if (line[i] == '"') nextQuote = i;
  }
  if (q == std::string::npos || q < 3) return false;
  // The last blank j with field 2 (j + 1 .. q - 2) non-empty.
  size_t j = q - 3;
  while (j > 0 && line[j] != ' ') --j;
  if (line[j] != ' ') return false;

  // The leftmost marker whose field 1 (from its end up to j) is non-empty.
  for (size_t at = 0; at + kMarkerLength < j; ++at) {
    const void* found = std::memchr(line.data() + at, '<', j - at);
    if (!found) break;
    at = static_cast<size_t>(static_cast<const char*>(found) - line.data());
    if (at + kMarkerLength >= j) break;
    if (!MarkerAt(line, at)) continue;
    const size_t start = at + kMarkerLength;
    fields.push_back(line.substr(start, j - start));
    fields.push_back(line.substr(j + 1, q - 1 - (j + 1)));
    fields.push_back(line.substr(q + 1, close - (q + 1)));
    return true;
  }
  return false;
}
