/*
 * Builds the names under which a module release is found, both on the update servers and on disk.
 * Page and patch names extend one base name, so the three always agree on letters and digits.
 * Server paths always use "/", while local directories use the separator passed in.
 */
#include "config/module_names.h"

#include <cctype>
#include <cstdio>

#include "base/text_util.h"

std::string ModuleBaseName(PlatformLetter letter, char kind, int32_t version) {
  char buffer[32];
  // Six digits is a minimum width: 42 gives "000042", but 1234567 keeps all seven digits.
  std::snprintf(buffer, sizeof buffer, "%c%c%06d", letter, kind, static_cast<int>(version));
  std::string name = buffer;
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

std::string ModulePageName(PlatformLetter letter, char kind, int32_t version) {
  return ModuleBaseName(letter, kind, version) + ".htm";
}

std::string ModulePatchName(PlatformLetter letter, char kind, int32_t version, int32_t fromVersion) {
  char from[16];
  std::snprintf(from, sizeof from, "%06d", static_cast<int>(fromVersion));
  return ModuleBaseName(letter, kind, version) + "-" + from + ".rvpatch";
}

std::string ModulePageServerPath(const std::string& abbreviation, const std::string& page) {
  return "downloads/" + abbreviation + "/" + page;
}

std::string SecurityInfoServerPath(const std::string& abbreviation) {
  return "downloads/" + abbreviation + "/rvsecsv.htm";
}

bool IsUnpublishedModule(const std::string& digest, const std::string& tailDigest) {
  return digest == kUnpublishedDigest && tailDigest == kUnpublishedDigest;
}

GameLayout GameLayoutFor(const std::string& path, char separator) {
  GameLayout layout;
  // The path may come with or without its final separator; the directories below are built by
  // plain appending and rely on it.
  layout.dir = WithTrailingSeparator(path, separator);
  layout.modules = layout.dir + "rv" + separator;
  layout.pages = layout.modules + "htm" + separator;
  layout.libraries = layout.modules + "dll" + separator;
  return layout;
}
