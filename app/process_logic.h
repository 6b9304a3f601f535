// Process-level helpers of start-up and self-update: the program's own
// arguments, starting a new copy of the program, and ending the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The arguments the program was started with (the first is its own path), as
// the GUI library handed them over. Kept for RestartProgram.
void SetProgramArguments(std::vector<std::string> arguments);
const std::vector<std::string>& ProgramArguments();

// Starts the executable at path with the program's own arguments (all but the
// first, which becomes path) and returns only if that failed or, on Windows,
// once the new process is started. The caller ends the process right after.
void RestartProgram(const std::string& path, const std::vector<std::string>& arguments);

// The command line the Windows form of RestartProgram starts: path in double
// quotes, then every argument after the first, each after one blank and
// quoted so that the new process receives it unchanged.
std::string BuildWindowsCommandLine(const std::string& path,
                                    const std::vector<std::string>& arguments);
// One argument quoted for a Windows command line (unchanged when it needs no
// quotes).
std::string QuoteWindowsArgument(const std::string& argument);

// Ends the process at once with the given status. Tests replace the way it
// ends (SetProcessEnder) so that they can watch a step end without losing the
// test process; code calling EndProcess must therefore return right after.
using ProcessEnder = std::function<void(int status)>;
void EndProcess(int status);
// Installs an ender (an empty one restores the real exit); returns the old one.
ProcessEnder SetProcessEnder(ProcessEnder ender);
