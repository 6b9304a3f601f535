// Reading the installed module versions of many games in one pass: files
// whose identity is unchanged since they were last read are taken from the
// remembered reads; the others are digested (on several threads) and known
// by their digests where a published set or an earlier read of the same
// bytes gives the version. Only what is still unknown is loaded, each in a
// short-lived copy of the program (config/module_probe.h), and only when no
// other user can write the file or a directory above it; a refused file has
// the version -1 and its digests decide.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/digest.h"

class ConfiguredGame;
class GlobalConfig;
class WrittenModules;

// Fills the ModuleVersion block of every game, as ReadInstalledVersions does
// for one. A file that `written` (when given) holds unchanged is not
// digested again: its version comes from the published set its noted
// digests belong to.
void ReadInstalledVersionsOf(const GlobalConfig& config, const std::vector<ConfiguredGame*>& games,
                             const WrittenModules* written = nullptr);
void ReadInstalledVersionsOf(const GlobalConfig& config,
                             const std::vector<std::unique_ptr<ConfiguredGame>>& games,
                             const WrittenModules* written = nullptr);

// How many threads digest module files: RVSETUP_DIGEST_THREADS (1 to 16)
// when set, otherwise the number of processors (at most 4).
unsigned DigestThreadCount();
