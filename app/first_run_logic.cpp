// The first-run fetch of the global configuration file.
#include <cstdio>

#include "app/startup_logic.h"

// The download client is not part of the program yet: the first run cannot
// fetch, and says so the way a missing engine is reported.
bool FetchOnFirstRun(StartupHost& host) {
  std::fputs(kNoUpdaterLine, stdout);
  host.End(0);
  return false;
}
