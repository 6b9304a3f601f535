// The run log: dated lines that each run appends to a file, for operators.
// The file is kept to a bounded size: when a line would take it past the
// bound it becomes the one older file (name + ".old") and a new one starts.
// Copies of the program that share the log rotate it one at a time, under a
// lock on the file name + ".lock".
#pragma once

#include <cstdint>
#include <string>

// Starts logging to path (nothing is logged before); maxBytes bounds each file.
void OpenRunLog(const std::string& path, uint64_t maxBytes);
// The bound from RVSETUP_LOG_BYTES (a number of bytes, at least 4096), else 1 MiB.
uint64_t RunLogBytesSetting();
// Appends one line: UTC date and time, process id, the text (its line breaks
// shown as " | "). Nothing happens when no log is open or it cannot be written.
void LogLine(const std::string& text);
