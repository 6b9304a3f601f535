// A command line run through the shell as a user runs it (Linux): its exit
// status and everything it wrote to standard output and error.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct ToolRun {
  int status = -1;  // -1 when it could not be started or did not end normally
  std::string output;
};

// Standard input is closed, so a tool that would ask something cannot wait.
inline ToolRun RunTool(const std::string& command) {
  ToolRun run;
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}
#endif
