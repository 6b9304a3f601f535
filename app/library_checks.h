// What becomes of the window library's own consistency checks in the
// program: a line on standard error, and the program goes on.
#pragma once

// Installs the handler; call it first thing, before the library starts and
// before any thread of the program exists.
void ReportLibraryChecksOnStandardError();
