// An update run's progress on a text stream: on a terminal one line redrawn
// in place (a bar, the percentage, the text), otherwise one line per new text,
// fit for a log.
#pragma once

#include <cstdio>
#include <string>

class TextProgress {
 public:
  TextProgress(std::FILE* stream, bool terminal) : stream_(stream), terminal_(terminal) {}
  // The engine's progress callback; never cancels.
  bool Report(int percent, const std::string& text);
  // Ends the line drawn in place, if any.
  void Finish();

 private:
  std::FILE* stream_;
  bool terminal_;
  std::string text_;
  int percent_ = -1;
  size_t drawnWidth_ = 0;
};
