// Entry point of rvsetup: installs the application object and runs it.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/rvsetup_app.h"

int main(int argc, char** argv) {
  wxApp::SetInstance(new RVSetupFrmApp());
  // Without a display the library says why on standard error; a window
  // could not show it.
  wxLog* const previousLog = wxLog::SetActiveTarget(new wxLogStderr());
  const bool started = wxEntryStart(argc, argv);
  delete wxLog::SetActiveTarget(previousLog);
  if (!started) return 255;
  int status = 255;
  if (wxTheApp->CallOnInit()) {
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    status = 0;
  }
  wxEntryCleanup();
  return status;
}
