// Removing the scratch files that a killed run left behind. Scratch files are
// recognised by the names the program gives them (base/scratch_file.h):
// "." + target name + ".rvs" + six letters or digits beside a target, and
// "rvs" + six letters or digits in the system's temporary directory, for
// files and for the directories that hold a run's temporary files.
#pragma once

#include <chrono>
#include <string>

bool IsBesideScratchName(const std::string& name);
bool IsTemporaryScratchName(const std::string& name);

// Removes the scratch files beside targets in `directory` (not in its
// sub-directories) that were last changed at least `minAge` ago; returns how
// many were removed.
int SweepBesideScratchFiles(const std::string& directory,
                            std::chrono::seconds minAge = std::chrono::seconds(0));
// Removes the program's temporary files and temporary directories (with the
// files in them) in `directory` that this user owns and that were last
// changed longer than `minAge` ago: a younger one may belong to a run that is
// still going. Returns how many were removed.
int SweepTemporaryFiles(const std::string& directory, std::chrono::seconds minAge);

// The age past which a temporary file cannot belong to a running update:
// 2 days, or RVSETUP_TEMP_SWEEP_AGE seconds.
std::chrono::seconds StaleTemporaryAge();
