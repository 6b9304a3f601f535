#include "gui/console_commands.h"

// The console commands are not part of the program yet: a command line that
// names one ends without doing it.
void RunConsoleCommand(RVSetupFrm&, ConsoleCommand, const CommandLineOptions&) {}
