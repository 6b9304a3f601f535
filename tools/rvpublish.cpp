// rvpublish: writes an update-server tree (a mirror) from a manifest that
// names the games, the module libraries with their versions and the program
// builds. Serve the tree's root with any HTTP server and point the program at
// it with RVSETUP_SECURITY_SERVERS and RVSETUP_FILE_SERVERS.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <wx/init.h>

#include "publish/mirror_tree.h"

namespace {

// Goes to stdout when asked for and to stderr with status 2 on wrong arguments. The default of 3
// patches is only prose here: the value in effect comes from MirrorManifest, so a change there has
// to be repeated in this text.
const char kUsage[] =
    "usage: rvpublish [--sign KEYFILE [--expires-days N]] [--patches K] MANIFEST OUTPUT_DIRECTORY\n"
    "       rvpublish --keygen DIRECTORY\n"
    "\n"
    "Writes an update-server tree under OUTPUT_DIRECTORY/downloads:\n"
    "  rvgame.htm                     the global configuration\n"
    "  <game>/rvsecsv.htm             newest module versions with their MD5 digests\n"
    "  <game>/<l><k><version>.htm     module pages (e.g. kc002345.htm)\n"
    "  <game>/<page>-<from>.rvpatch   patches to a module from earlier versions\n"
    "  <letter>/gui/rvsetup_<v>.zip   program builds for the self-update\n"
    "  <letter>/cli/rvsetup_<v>.zip   console-only program builds for the self-update\n"
    "Existing files are replaced; each is written beside its place and renamed in,\n"
    "the builds and pages before the files that name them, rvgame.htm last, and a\n"
    "signed file right before its signature, so that a mirror can be republished\n"
    "while it is served.\n"
    "\n"
    "Patches: when OUTPUT_DIRECTORY already holds pages of earlier versions of a\n"
    "module, a patch (zstd, from the earlier library to the new one) is written\n"
    "beside the new page from each of the last K of them and listed with its size\n"
    "and digest in rvsecsv.htm; programs with such a version installed fetch the\n"
    "patch instead of the page.\n"
    "  --patches K            from the last K earlier versions (default 3; 0: none)\n"
    "\n"
    "Signing (minisign's format; the programs that trust the key refuse unsigned files):\n"
    "  --keygen DIRECTORY     writes DIRECTORY/rvsetup.key (secret, unencrypted) and\n"
    "                         DIRECTORY/rvsetup.pub (the public key for the programs)\n"
    "  --sign KEYFILE         signs rvgame.htm and every rvsecsv.htm into <file>.minisig\n"
    "                         (KEYFILE: rvsetup.key, or a key of minisign -G -W)\n"
    "  --expires-days N       the signatures expire N days after signing\n"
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

// Returns 0 on success, 1 when keys, manifest or publishing fail (with the reason on stderr), and
// 2 for wrong arguments.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Lives until main returns, so wxWidgets stays initialized for all the work below and is shut
  // down on every exit path.
  wxInitializer wx;
  std::string reason;
  if (args.size() == 2 && args[0] == "--keygen") {
    if (!WriteKeyPair(args[1], reason)) {
      std::fprintf(stderr, "rvpublish: %s\n", reason.c_str());
      return 1;
    }
    std::printf("Wrote %s/rvsetup.key (keep it secret) and %s/rvsetup.pub (place it beside the programs).\n",
                args[1].c_str(), args[1].c_str());
    return 0;
  }
  MirrorManifest manifest;
  std::string keyFile;
  int expiresDays = 0;
  // Starts from the manifest's own default, so leaving out --patches changes nothing.
  int patches = manifest.patches;
  // Each pass takes an option and its value off the front, in any order; a repeated option
  // overrides the earlier one. With "--patches 5 m.txt out" the four arguments shrink to two and
  // the loop ends. An unknown option stops it and stays in the count checked below.
  while (args.size() > 2 && (args[0] == "--sign" || args[0] == "--expires-days" || args[0] == "--patches")) {
    if (args[0] == "--sign") {
      keyFile = args[1];
    } else if (args[0] == "--patches") {
      char* end = nullptr;
      const long count = std::strtol(args[1].c_str(), &end, 10);
      // Zero is a valid count here, and strtol also returns 0 for empty text, hence the separate
      // check for it. Trailing characters, as in "3x", leave end before the terminator and are
      // refused.
      if (args[1].empty() || *end != '\0' || count < 0 || count > 100) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      patches = static_cast<int>(count);
    } else {
      char* end = nullptr;
      const long days = std::strtol(args[1].c_str(), &end, 10);
      // Empty text needs no check of its own, since it parses as 0 and 0 days is refused. A number
      // too large for long comes back as the largest long and fails the upper limit.
      if (*end != '\0' || days <= 0 || days > 36500) {
        std::fputs(kUsage, stderr);
        return 2;
      }
      expiresDays = static_cast<int>(days);
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  // An expiry means nothing without a signature, so it is refused without a key. A value of 0 can
  // only mean that the option was not given.
  if (args.size() != 2 || (expiresDays > 0 && keyFile.empty())) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!keyFile.empty()) {
    MirrorSigning signing;
    // The key is read before publishing starts, so an unusable key file ends the run with the
    // output tree untouched.
    if (!ReadSigningKey(keyFile, signing.key, reason)) {
      std::fprintf(stderr, "rvpublish: %s\n", reason.c_str());
      return 1;
    }
    // Widened before multiplying: the longest allowed term, 36500 days, is 3,153,600,000 seconds
    // and would overflow a 32-bit int. Without --expires-days the field keeps its default.
    if (expiresDays > 0) signing.validSeconds = int64_t{expiresDays} * 24 * 60 * 60;
    manifest.signing = signing;
  }
  manifest.patches = patches;
  // Publishing runs only if the manifest was read without error, and whichever step fails leaves
  // its message in reason. The signing and patch settings must already be in the manifest object
  // by now, because PublishMirror gets them from there.
  if (!ReadMirrorManifest(args[0], manifest, reason) || !PublishMirror(manifest, args[1], reason)) {
    std::fprintf(stderr, "rvpublish: %s\n", reason.c_str());
    return 1;
  }
  return 0;
}
