// How installation places modules: the fixed module extension and the
// Windows per-user store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/module_names.h"

class GlobalConfig;
class ConfiguredGame;
struct LatestModuleSet;

// The extension of the fixed module files installed from set s. The set of
// the build's own letter takes the system's library extension, which is the
// one the installed-version reader loads (the Linux x86-64 sets carry "s64"
// while the system's extension is "so"); other sets keep their own.
std::string FixedModuleExtension(const GlobalConfig& config, const LatestModuleSet& set);

// The per-user store of a game (Windows NT 6 and later): the directories to
// create, in order, and the per-user copy of a fixed module file.
std::vector<std::string> PerUserDirectories(const std::string& userDataDir, const std::string& gameDataDir);
std::string PerUserModulePath(const std::string& gameDataDir, const std::string& fixedName,
                              const std::string& extension);

// Refuses a link at the game's "rv", "rv/htm" or "rv/dll" and at the
// directories of the per-user store: whoever can write the game directory
// could otherwise send the installation anywhere the updater's user may
// write. The failure of the directory ("rv" for the per-user store's upper
// ones) with a text naming the link; Ok when there is none.
int32_t RefuseLinkedGameDirectories(const GlobalConfig& config, const ConfiguredGame& game,
                                    std::string& errorText);
