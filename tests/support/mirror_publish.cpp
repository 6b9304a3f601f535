/*
 * Passes manifest text to the publisher by way of a file, since the manifest reader takes a path;
 * GameManifest composes such text, and callers can append further lines to it.
 */
#include "support/mirror_publish.h"

#include "publish/mirror_tree.h"
#include "support/temp_dir.h"
#include "support/test_modules.h"

std::string PublishTestMirror(const std::string& manifestText, const std::string& scratchDir,
                              const std::string& root) {
  const std::string file = scratchDir + "/manifest.txt";
  WriteFile(file, manifestText);
  MirrorManifest manifest;
  std::string reason;
  // Publishing is tried only once the manifest was read. The fallback text keeps a failure without
  // a reason from looking like the "" of success.
  if (!ReadMirrorManifest(file, manifest, reason) || !PublishMirror(manifest, root, reason))
    return reason.empty() ? "the mirror could not be published" : reason;
  return "";
}

std::string GameManifest(const std::string& abbreviation, const std::string& name,
                         const std::string& platforms, char moduleLetter) {
  using namespace test_modules;
  const std::string module = "module " + abbreviation + " " + std::string(1, moduleLetter) + " ";
  return "game " + abbreviation + " \"" + name + "\" " + platforms + "\n" + module + "C 2345 " +
         Path(kClient2345) + "\n" + module + "A 12 " + Path(kAgent12) + "\n" + module + "S 3001 " +
         Path(kServer3001) + "\n";
}
