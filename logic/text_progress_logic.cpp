#include "logic/text_progress_logic.h"

#include <algorithm>

#include "base/text_util.h"

namespace {

constexpr int kBarWidth = 30;
// Longer texts are cut on a terminal: a line that wraps cannot be redrawn.
constexpr size_t kTerminalTextWidth = 60;

// One line without control characters: a progress text may name what a
// server sent.
std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  return ReplaceControlCharacters(text, LineBreaks::kReplace);
}

}  // namespace

bool TextProgress::Report(int percent, const std::string& text) {
  percent = std::clamp(percent, 0, 100);
  const std::string line = text.empty() ? text_ : OneLine(text);
  if (!terminal_) {
    // A tick or a repeated text adds nothing to a log.
    if (!text.empty() && line != text_) std::fprintf(stream_, "%3d%%  %s\n", percent, line.c_str());
  } else if (percent != percent_ || line != text_) {
    const int filled = percent * kBarWidth / 100;
    std::string drawn = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] ";
    char number[8];
    std::snprintf(number, sizeof number, "%3d%%", percent);
    drawn += number;
    drawn += "  " + line.substr(0, kTerminalTextWidth);
    const size_t width = drawn.size();
    // Blanks over what is left of a longer earlier line.
    if (drawn.size() < drawnWidth_) drawn.append(drawnWidth_ - drawn.size(), ' ');
    std::fprintf(stream_, "\r%s", drawn.c_str());
    drawnWidth_ = width;
  }
  std::fflush(stream_);
  percent_ = percent;
  text_ = line;
  return true;
}

void TextProgress::Finish() {
  if (terminal_ && drawnWidth_ > 0) std::fputc('\n', stream_);
  drawnWidth_ = 0;
  std::fflush(stream_);
}
