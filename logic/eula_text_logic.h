// The Ravelor end-user agreement, shown by the agreement dialog and printed
// by the program without a display.
#pragma once

#include <string>

constexpr int kEULAPieceCount = 10;

// The whole agreement: the ten paragraphs in order, each ended by two line
// feeds except the last, which ends with one.
std::string EULAText();
// One paragraph, 0-based (with its line feeds); "" outside the range.
const char* EULAPiece(int index);
