// The update run behind its progress dialog, and its result message.
#include "gui/rvsetup_frm.h"

// Not built yet.
void RVSetupFrm::OnUpdate(wxCommandEvent&) {}
