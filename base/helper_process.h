// Running a short-lived copy of this program's own executable for work that
// must not take the program down with it (code that may crash, hang or write
// over memory): its answer is read from its standard output, bounded, and
// the copy is ended when it runs past its time limit.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// The program's own executable file as the system knows it (not argv[0],
// which the caller chooses): on Linux the process's executable link, on
// Windows the module file name of the process.
std::string OwnExecutableForHelper();

// Starts OwnExecutableForHelper() with the arguments (the first becomes the
// program's second argument: the executable's name comes first), standard
// input and error connected to nothing. Collects at most maxOutput bytes of
// its standard output. True when the copy ended by itself with status 0
// within the limit; a copy still running at the limit is ended.
bool RunHelperProcess(const std::vector<std::string>& arguments, size_t maxOutput,
                      std::chrono::milliseconds limit, std::string& output);

// Called first in such a copy: a crash there leaves no core file behind and,
// on Windows, opens no error window that would keep it waiting.
void PrepareHelperProcess();

// The arguments of this process as UTF-8 text (the first is the program's
// name). For the Windows window program, whose entry gets no argument list;
// elsewhere empty.
std::vector<std::string> OwnCommandLineArguments();
