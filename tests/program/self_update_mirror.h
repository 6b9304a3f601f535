// A loopback mirror that offers a newer build of the program exactly once:
// the first fetch of the global configuration names version own + 1 (the
// program itself, published under that version), every later fetch the
// running version, so that a self-update chain ends after one hand-over.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "config/platform.h"
#include "program_run.h"
#include "support/temp_dir.h"
#include "support/test_dirs.h"
#include "support/update_server.h"

// The program without its debugging sections, written into dir: the same
// program at a tenth of the size (and a file other than the one a test
// starts), quick to publish and to fetch. "" when strip failed.
inline std::string StrippedProgram(const std::string& dir) {
  const std::string path = dir + "/rvsetup.stripped";
  const std::string command = "strip -o '" + path + "' '" + ProgramUnderTest() + "'";
  return std::system(command.c_str()) == 0 ? path : "";
}

// A build published as a shell script, written into dir: started by its
// name, it puts the program it carries in its own place and runs that under
// the same name (bash: a plain sh cannot give the program its first
// argument). The program knows itself by its own file, not by the name it
// was started by, so a script cannot run it from elsewhere as the new copy.
inline std::string ScriptBuild(const std::string& dir, const std::string& program) {
  const std::string path = dir + "/rvsetup.sh";
  WriteFile(
      path,
      "#!/bin/bash\ncp '" + program +
          "' \"$0.new\" && chmod 755 \"$0.new\" && mv \"$0.new\" \"$0\" && exec -a \"$0\" \"$0\" \"$@\"\n");
  return path;
}

// The letter of the platform the program under test is built for.
inline std::string ProgramLetter() { return std::string(1, BuildPlatformLetter()); }

// The manifest line that publishes a program file as the given version of
// the build under test (the window program or the console-only one).
inline std::string ProgramBuildLine(int version, const std::string& program) {
  const std::string kind = FlavourUnderTest() == "cli" ? "setup-cli " : "setup ";
  return kind + ProgramLetter() + " " + std::to_string(version) + " " + program + "\n";
}

// Where the servers keep that build: /downloads/<letter>/<gui or cli>/rvsetup_<version>.zip.
inline std::string ProgramBuildTarget(int version) {
  return "/downloads/" + ProgramLetter() + "/" + FlavourUnderTest() + "/rvsetup_" + std::to_string(version) +
         ".zip";
}

// Call after publishing a mirror with ProgramBuildLine(own + 1). Returns the
// global configuration that names the running version (what the program's
// directory should hold), or "" when the published one names no newer build.
inline std::string OfferNewerBuildOnce(UpdateServer& server, int own) {
  const std::string downloads = server.root() + "/downloads/";
  std::string current = ReadFile(downloads + "rvgame.htm");
  const std::string newer = "<p> rvsetup_ver " + ProgramLetter() + " " + std::to_string(own + 1);
  const size_t at = current.find(newer);
  if (at == std::string::npos) return "";
  current.replace(at, newer.size(), "<p> rvsetup_ver " + ProgramLetter() + " " + std::to_string(own));
  std::filesystem::rename(downloads + "rvgame.htm", downloads + "newer.htm");
  WriteFile(downloads + "current.htm", current);
  server.Script("downloads/rvgame.htm", "file=downloads/newer.htm then file=downloads/current.htm");
  return current;
}
