// Proposes the install directory of a supported game from its install hints:
// each hint of this build's platform is expanded (environment variables and,
// in the Windows build, a registry value) and the first one naming an
// existing directory not yet configured for the game wins. When none does,
// the expansion of the platform's last hint is proposed all the same, though
// it names no existing directory (or one already configured).
#pragma once

#include <functional>
#include <string>

class GlobalConfig;
class SupportedGame;

// The proposed directory, ending with the path separator: the first hint
// naming an existing directory not yet configured, else the last hint's
// expansion whatever it names. Empty when the platform has no hint or the
// last one expands to nothing, and with no game (or an abbreviation that
// names no supported game).
std::string ResolveInstallPath(const GlobalConfig& config, const std::string& abbreviation);
std::string ResolveInstallPath(const GlobalConfig& config, const SupportedGame* game);

// What resolving reads from the system; the defaults are the real ones, tests
// give their own.
struct InstallPathSources {
  // The value of an environment variable; false when it is not set.
  std::function<bool(const std::string& name, std::string& value)> variable;
  // A registry value read as text from the key (root name, backslash, key
  // path); false when the key or the value is missing or cannot be read.
  // Empty where the system has no registry: then no registry step is made.
  std::function<bool(const std::string& key, const std::string& valueName, std::string& value)> registryValue;
  // Whether the path names an existing directory (a trailing separator is
  // allowed).
  std::function<bool(const std::string& path)> isDirectory;
};
InstallPathSources SystemInstallPathSources();

std::string ResolveInstallPath(const GlobalConfig& config, const SupportedGame& game,
                               const InstallPathSources& sources);

// Replaces every "$NAME" reference (letters, digits, underscores) by the
// variable's value, or by nothing when it is not set, always taking the
// leftmost reference of the text reached so far. A value that leads back to
// itself would never end: expansion stops after a bounded number of
// replacements, or once the text grows past a bound, with the text reached.
std::string ExpandVariables(const std::string& expression, const InstallPathSources& sources);

// A registry reference "ROOT[KEY PATH]@VALUE NAME\rest": the value name ends
// at the first backslash, the rest follows the backslashes after it.
struct RegistryReference {
  std::string root;
  std::string keyPath;
  std::string valueName;
  std::string rest;
};
bool ParseRegistryReference(const std::string& expression, RegistryReference& reference);
// The directory a registry reference names: the value, then (when there is a
// rest) one separator and the rest. Empty when the key or value is missing,
// cannot be read, or is empty.
std::string ApplyRegistryReference(const RegistryReference& reference, char separator,
                                   const InstallPathSources& sources);
