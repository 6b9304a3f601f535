// Saving one change of the game list from a window, with its message when
// the run lock is held or the file cannot be written.
#pragma once

#include "logic/run_lock_logic.h"

class RVSetupFrm;
class wxWindow;

// Saves the change (see SaveGameListChange) and reports a failure in a
// message parented to `parent`; the list in memory is then what the file
// holds. A wait for the run lock ends when `frame` is closing; nothing is
// said then.
void SaveGameListChangeOrSay(const GameListChange& change, wxWindow* parent, const RVSetupFrm& frame);
