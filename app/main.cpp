// Entry point of rvsetup: installs the application object and runs it.
#include <wx/app.h>
#include <wx/init.h>

#include "app/rvsetup_app.h"

int main(int argc, char** argv) {
  wxApp::SetInstance(new RVSetupFrmApp());
  if (!wxEntryStart(argc, argv)) return 255;  // the library has said why
  int status = 255;
  if (wxTheApp->CallOnInit()) {
    wxTheApp->OnRun();
    status = 0;
  }
  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}
