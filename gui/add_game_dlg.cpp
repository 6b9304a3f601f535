// The Add a Game dialog and its tool.
#include "gui/rvsetup_frm.h"

// Not built yet.
void RVSetupFrm::OnAddGame(wxCommandEvent&) {}
