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

// Fills the ModuleVersion block of every game, as ReadInstalledVersions does
// for one.
void ReadInstalledVersionsOf(const GlobalConfig& config, const std::vector<ConfiguredGame*>& games);
void ReadInstalledVersionsOf(const GlobalConfig& config,
                             const std::vector<std::unique_ptr<ConfiguredGame>>& games);

// Digests of a module file that this process has just written from bytes it
// had checked. The next read of the file takes them instead of digesting it
// again, as long as the file keeps the identity it has now; its version then
// comes from the published set those digests belong to. Called on the thread that reads versions.
void NoteWrittenModule(const std::string& path, const FileDigestPair& digests);

// How many threads digest module files: RVSETUP_DIGEST_THREADS (1 to 16)
// when set, otherwise the number of processors (at most 4).
unsigned DigestThreadCount();
