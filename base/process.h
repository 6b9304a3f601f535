// Process-level helpers of start-up and self-update: the program's own
// path, starting a new copy of the program, and ending the process.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The path of this program's own file as the system knows it
// (/proc/self/exe, GetModuleFileNameW), whatever name, search path or link
// it was started by; "" when the system cannot tell.
std::string OwnExecutablePath();

// The builds of the program, as named in the servers' paths of its builds
// (downloads/<letter>/<flavour>/): the window program and the console-only
// one.
inline constexpr const char kWindowFlavour[] = "gui";
inline constexpr const char kConsoleFlavour[] = "cli";

// Starts the executable at path with the program's own arguments (all but the
// first, which becomes path). Makes the file executable first (0755). Returns
// false when the program could not be started; on Linux a successful start
// replaces this process and never returns, on Windows it returns true once
// the new process runs. The caller ends the process right after.
bool RestartProgram(const std::string& path, const std::vector<std::string>& arguments);

// A program file held open from the moment it is checked until it is started,
// so that what starts is exactly what was checked: a name that no longer
// names the checked file is refused.
class ProgramFile {
 public:
  // Opens path for reading; IsOpen() tells whether that worked.
  explicit ProgramFile(const std::string& path);
  ~ProgramFile();
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  // The digest text of the open file's whole content (see base/digest.h).
  std::string Digest() const;
  // Starts the open file by its path (a compiled program or a script alike)
  // with the program's arguments, path becoming the first. Returns false
  // with the system's reason when it cannot start, or when the path no longer
  // names the open file.
  bool Start(const std::vector<std::string>& arguments, std::string& reason) const;

 private:
  std::string path_;
  int descriptor_ = -1;
};

// The command line the Windows form of RestartProgram starts: path in double
// quotes, then every argument after the first, each after one blank and
// quoted so that the new process receives it unchanged.
std::string BuildWindowsCommandLine(const std::string& path, const std::vector<std::string>& arguments);
// One argument quoted for a Windows command line (unchanged when it needs no
// quotes).
std::string QuoteWindowsArgument(const std::string& argument);

// Sets or removes an environment variable of this process, which the
// programs it starts from then on inherit.
void SetEnvironmentValue(const std::string& name, const std::string& value);
void RemoveEnvironmentValue(const std::string& name);
// The value of an environment variable as UTF-8 (on Windows read wide: the
// narrow copy holds the ANSI code page's form, which loses most names);
// false when it is not set.
bool ReadEnvironmentValue(const std::string& name, std::string& value);

// Ends the process at once with the given status. Tests replace the way it
// ends (SetProcessEnder) so that they can watch a step end without losing the
// test process; code calling EndProcess must therefore return right after.
using ProcessEnder = std::function<void(int status)>;
void EndProcess(int status);
// Installs an ender (an empty one restores the real exit); returns the old one.
ProcessEnder SetProcessEnder(ProcessEnder ender);
