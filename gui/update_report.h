// The window side of an update run: the progress dialog and the progress
// callback that reports into it; the result's message (MessageForResult) is
// shown in a message dialog.
#pragma once

#include <string>

#include "logic/update_message_logic.h"

class wxGenericProgressDialog;
class wxWindow;

// The progress dialog of an update run or of the first run's fetch: centred
// over `parent`, focused, Cancel button, all other windows disabled while it
// exists.
wxGenericProgressDialog* CreateUpdateProgressDialog(wxWindow* parent);
