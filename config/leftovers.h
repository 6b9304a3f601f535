// At start-up: removing the scratch files that killed runs left behind.
#pragma once

#include <string>

class GlobalConfig;

// Removes the scratch files beside the files of the program's directory and
// of the configured games' "rv", "rv/htm" and "rv/dll" directories, and the
// program's stale temporary files and directories (StaleTemporaryAge) in the
// system's temporary directory, and the stale scratch files beside the files
// of the user's data directory.
void RemoveLeftoverScratchFiles(const GlobalConfig& config, const std::string& programDirectory);
