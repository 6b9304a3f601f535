// Asking a module library for its version in a copy of the program of its
// own: loading a library runs its code, and a library that crashes, hangs or
// writes over memory must not take the program with it. Every program that
// reads installed versions answers the hidden command line
//   <program> --rvsetup-module-probe <kind letter> <library file>
// first thing in its entry point, before any other start-up step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModuleKind;

inline constexpr const char kModuleProbeArgument[] = "--rvsetup-module-probe";

// Whether the arguments (the program's name first) are the hidden command.
bool IsModuleProbeCommand(const std::vector<std::string>& arguments);
bool IsModuleProbeCommand(int argc, char** argv);
// Loads the library named by the command, asks it for its version and writes
// the answer to standard output. The status to end the program with.
int RunModuleProbe(const std::vector<std::string>& arguments);
int RunModuleProbe(int argc, char** argv);

// The version the library at `file` reports, asked in a copy of this
// program that is ended after the time limit (Timing::moduleProbeLimit);
// -1 when the copy gives no answer.
int32_t ProbeModuleVersion(const std::string& file, const ModuleKind& kind);
