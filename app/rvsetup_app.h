// The application object: the init step of the program.
#pragma once

#include <wx/app.h>

class RVSetupFrmApp : public wxApp {
 public:
  // Working directory, hand-over, leftovers, name rule, data files, and the
  // hidden main window. False only when the main window cannot be created.
  bool OnInit() override;
};
