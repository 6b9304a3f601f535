// One probe of an update server: a plain GET of the base URL's path.
#pragma once

#include <string>

#include "engine/server_group.h"

// Reachable or Unreachable by `rule`; Untested when the host name did not
// resolve (the entry is tried again on the next walk). Bounded by the probe
// time-out of the timing in force.
ServerState ProbeServer(const std::string& baseUrl, ProbeRule rule, const std::string& proxy);
