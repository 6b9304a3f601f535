// Reading the installed module versions of many games in one pass: files
// whose identity is unchanged since they were last read are taken from the
// remembered reads; the others are loaded (one after another, on the calling
// thread) and digested (on several threads).
#pragma once

#include <memory>
#include <vector>

class ConfiguredGame;

// Fills the ModuleVersion block of every game, as ReadInstalledVersions does
// for one.
void ReadInstalledVersionsOf(const std::vector<ConfiguredGame*>& games);
void ReadInstalledVersionsOf(const std::vector<std::unique_ptr<ConfiguredGame>>& games);

// How many threads digest module files: RVSETUP_DIGEST_THREADS (1 to 16)
// when set, otherwise the number of processors (at most 4).
unsigned DigestThreadCount();
