// Entry point of rvsetup: installs the application object and runs it. On
// Linux, with no display to show windows on, the same steps run on the
// terminal; a Windows program needs its windows, and ends with a line on
// standard error in a session that cannot show any.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/library_checks.h"
#include "app/rvsetup_app.h"
#include "app/window_probe.h"
#include "base/helper_process.h"
#include "config/module_probe.h"
#include "logic/startup_logic.h"
#include "logic/text_host.h"

#ifdef _WIN32

// The window-program entry: the library reads the command line itself, as
// wide characters, so that arguments outside the ANSI code page arrive
// intact. It returns -1 when OnInit fails, else the event loop's status.
// Where no window can be made at all, it says so on one line and ends with
// 255, the status of a start without a display elsewhere.
extern "C" int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, wxCmdLineArgType, int show) {
  ReportLibraryChecksOnStandardError();
  // A copy started to ask one module library for its version does only that,
  // before the window library starts.
  if (const std::vector<std::string> arguments = OwnCommandLineArguments(); IsModuleProbeCommand(arguments))
    return RunModuleProbe(arguments);
  if (const std::string unavailable = WindowsUnavailableLine(); !unavailable.empty()) {
    std::fputs(unavailable.c_str(), stderr);
    return 255;
  }
  wxApp::SetInstance(new RVSetupFrmApp());
  return wxEntry(instance, previous, nullptr, show);
}

#else

namespace {

// Collects what the library logs while it starts rather than showing it, so
// that a display that cannot be opened is named with the library's reason on
// one line instead of a message box or a log window that cannot appear. The
// text goes to a string of the caller's: a start that succeeds deletes the
// log target it was given.
class CollectingLog : public wxLog {
 public:
  explicit CollectingLog(std::string& text) : text_(text) {}

 protected:
  void DoLogRecord(wxLogLevel, const wxString& message, const wxLogRecordInfo&) override {
    text_ += message.utf8_string();
    text_ += '\n';
  }

 private:
  std::string& text_;
};

}  // namespace

int main(int argc, char** argv) {
  ReportLibraryChecksOnStandardError();
  // A copy started to ask one module library for its version does only that,
  // before the window library starts.
  if (IsModuleProbeCommand(argc, argv)) return RunModuleProbe(argc, argv);
  wxApp::SetInstance(new RVSetupFrmApp());
  std::string reason;
  // Without a display the library would only complain and give up; the run
  // without windows takes over instead. The library owns the target from
  // here: a successful start deletes it, and whatever target is left at the
  // end (it, or one made since) is deleted here.
  wxLog* const previous = wxLog::SetActiveTarget(new CollectingLog(reason));
  const bool started = wxEntryStart(argc, argv);
  delete wxLog::SetActiveTarget(previous);
  if (!started) {
    // A display that is named but cannot be opened would otherwise turn the
    // program into its text form without a word.
    std::fputs(UnopenedDisplayLine(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), reason).c_str(),
               stderr);
    return RunWithoutDisplay(argc, argv, kWindowFlavour);
  }
  int status = 255;
  if (wxTheApp->CallOnInit()) {
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    status = 0;
  }
  wxEntryCleanup();
  return status;
}

#endif
