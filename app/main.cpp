// Entry point of rvsetup: installs the application object and runs it; with
// no display to show windows on, the same steps run on the terminal.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/rvsetup_app.h"
#include "app/text_host.h"

int main(int argc, char** argv) {
  wxApp::SetInstance(new RVSetupFrmApp());
  bool started = false;
  {
    // Without a display the library would only complain and give up; the
    // run without windows takes over instead.
    wxLogNull quiet;
    started = wxEntryStart(argc, argv);
  }
  if (!started) return RunWithoutDisplay(argc, argv);
  int status = 255;
  if (wxTheApp->CallOnInit()) {
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    status = 0;
  }
  wxEntryCleanup();
  return status;
}
