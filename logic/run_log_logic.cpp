/*
 * Opens the log of a run and writes its first line and its update result.
 */
#include "logic/run_log_logic.h"

#include "base/run_log.h"

const char* const kRunLogFileName = "rvsetup.log";

void StartRunLog(const std::vector<std::string>& arguments) {
  OpenRunLog(kRunLogFileName, RunLogBytesSetting());
  std::string asked = "started:";
  // The arguments {"rvsetup", "-u"} give "started: rvsetup -u".
  for (const std::string& argument : arguments) asked += " " + argument;
  LogLine(asked);
}

void LogUpdateResult(int32_t result, const std::string& errorText) {
  LogLine("update result " + std::to_string(result) + (errorText.empty() ? "" : ": " + errorText));
}
