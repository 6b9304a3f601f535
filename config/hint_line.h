// The install-hint line of "rvgame.htm",
//   <p> game_hint ([^\n]+) ([^\n]+) "([^\n"]+)"
// searched anywhere in a line with letter case ignored, matched in time
// proportional to the line's length. A backtracking matcher needs time
// quadratic in the length for this pattern (two adjacent fields that may hold
// blanks), so one long line could stall every start; this matcher gives the
// fields that the leftmost, greedy match of the pattern gives.
#pragma once

#include <string>
#include <vector>

// True when the line holds a hint; fields then holds platform, abbreviation
// and expression. The line holds no line end.
bool MatchHintLine(const std::string& line, std::vector<std::string>& fields);
