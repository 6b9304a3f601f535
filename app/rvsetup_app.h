// The application object: the init step of the program.
#pragma once

#include <wx/app.h>

#include "config/session.h"

class RVSetupFrmApp : public wxApp {
 public:
  // Working directory, hand-over, leftovers, name rule, data files, and the
  // hidden main window. False only when the main window cannot be created.
  bool OnInit() override;

 private:
  // The run's session: the main window and every operation work on it.
  Session m_session;
};
