// The console commands that the command-line step runs with the main window
// hidden.
#pragma once

#include "logic/startup_logic.h"

class RVSetupFrm;

// Runs one console command; the caller ends the process afterwards, with
// the status returned (the check's own, else 0).
int RunConsoleCommand(RVSetupFrm& frame, ConsoleCommand command, const CommandLineOptions& options);
