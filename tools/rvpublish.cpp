// rvpublish: writes an update-server tree (a mirror) from a manifest that
// names the games, the module libraries with their versions and the program
// builds. Serve the tree's root with any HTTP server and point the program at
// it with RVSETUP_SECURITY_SERVERS and RVSETUP_FILE_SERVERS.
#include <cstdio>
#include <cstring>
#include <string>

#include <wx/init.h>

#include "publish/mirror_tree.h"

namespace {

const char kUsage[] =
    "usage: rvpublish MANIFEST OUTPUT_DIRECTORY\n"
    "\n"
    "Writes an update-server tree under OUTPUT_DIRECTORY/downloads:\n"
    "  rvgame.htm                     the global configuration\n"
    "  <game>/rvsecsv.htm             newest module versions with their MD5 digests\n"
    "  <game>/<l><k><version>.htm     module pages (e.g. kc002345.htm)\n"
    "  <letter>/gui/rvsetup_<v>.zip   program builds for the self-update\n"
    "  <letter>/cli/rvsetup_<v>.zip   console-only program builds for the self-update\n"
    "Existing files are replaced; each is written beside its place and renamed in.\n"
    "\n"
    "Manifest lines (blank-separated, \"quotes\" hold blanks, # starts a comment;\n"
    "relative file names are taken from the manifest's directory):\n"
    "  game <abbreviation> \"<display name>\" <platform letters...>\n"
    "  hint <letter> <abbreviation> \"<path expression>\"\n"
    "  module <abbreviation> <letter> <C|A|S> <version> <library file>\n"
    "  unsupported <abbreviation> <letter> <C|A|S> <version>\n"
    "  setup <letter> <version in tenths> <program file>\n"
    "  setup-cli <letter> <version in tenths> <console-only program file>\n"
    "                                 (a letter's builds share one version)\n"
    "  eula <agreement digest>\n"
    "  compression zlib|gzip          (module pages; zlib when not given)\n"
    "\n"
    "Platform letters: W Windows, V Windows (d64), L Linux x86, K Linux x86-64, M Mac.\n"
    "Kinds: C client, A agent, S server.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  wxInitializer wx;
  MirrorManifest manifest;
  std::string reason;
  if (!ReadMirrorManifest(argv[1], manifest, reason) || !PublishMirror(manifest, argv[2], reason)) {
    std::fprintf(stderr, "rvpublish: %s\n", reason.c_str());
    return 1;
  }
  return 0;
}
