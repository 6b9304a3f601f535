// What a run writes to the log in the program's directory ("rvsetup.log").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern const char* const kRunLogFileName;

// Opens the log in the working directory and notes what was asked.
void StartRunLog(const std::vector<std::string>& arguments);
// Notes an update run's result code and text.
void LogUpdateResult(int32_t result, const std::string& errorText);
