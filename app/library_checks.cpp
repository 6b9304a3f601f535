#include "app/library_checks.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>
#include <string>

namespace {

// The library's default answer to a failed check is a question window and,
// where none can be shown (no display, another thread, a check failing while
// one is being reported), a debugger trap that ends the process. A player
// can do nothing with either: the check is named in one line on standard
// error, and the program goes on. Any thread
// may come here, even several at once: only locals, one write each.
void ReportCheck(const wxString& file, int line, const wxString& function, const wxString& condition,
                 const wxString& message) {
  // The file's own name is enough to find the check in the library's source.
  std::string where = file.utf8_string();
  where.erase(0, where.find_last_of("/\\") + 1);
  std::string text = "rvsetup: a check of the window library failed in " + function.utf8_string() + " (" +
                     where + ":" + std::to_string(line) + "): " + condition.utf8_string();
  if (!message.empty()) text += ", " + message.utf8_string();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  text += '\n';
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

void ReportLibraryChecksOnStandardError() { wxSetAssertHandler(ReportCheck); }
