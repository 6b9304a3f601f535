// Entry point of rvsetup. Start-up is still to be written: for now the
// program only reports its identity.
#include <cstdio>

#include <wx/init.h>

#include "config/global_config.h"

int main(int argc, char** argv) {
  wxInitializer init(argc, argv);
  std::printf("%s\n", GetGlobalConfig().GetPlatformTag().c_str());
  return 0;
}
