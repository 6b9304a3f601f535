// Entry point of the console-only rvsetup, for machines without a desktop:
// the program's start-up steps and console commands on the terminal, built
// without any window library. Its self-update fetches console-only builds.
#include "base/process.h"
#include "config/module_probe.h"
#include "logic/text_host.h"

int main(int argc, char** argv) {
  // A copy started to ask one module library for its version does only that.
  if (IsModuleProbeCommand(argc, argv)) return RunModuleProbe(argc, argv);
  return RunWithoutDisplay(argc, argv, kConsoleFlavour);
}
