// The entry of the test programs: a test program that reads installed module
// versions starts copies of itself to ask module libraries (as the real
// programs do), so it answers that hidden command before running any test.
#include <gtest/gtest.h>

#include "config/module_probe.h"

int main(int argc, char** argv) {
  if (IsModuleProbeCommand(argc, argv)) return RunModuleProbe(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
