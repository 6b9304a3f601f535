// The Remove Game dialog and its tool.
#include "gui/rvsetup_frm.h"

// Not built yet.
void RVSetupFrm::OnRemoveGame(wxCommandEvent&) {}
