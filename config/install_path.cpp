/*
 * Turns a supported game's install hints into one proposed directory. The overloads taking an
 * abbreviation or a pointer narrow down to the one with explicit sources, which does the work. For
 * each hint it expands variables, resolves the outcome as a registry reference if it has that
 * form, and tests the directory. Environment, registry and directory checks all go through
 * InstallPathSources, so the same steps run on whatever sources the caller supplies.
 */
#include "config/install_path.h"

#include <cstdlib>

#include "base/line_pattern.h"
#include "base/process.h"
#include "base/system_calls.h"
#include "base/text_util.h"
#include "config/global_config.h"

#ifdef _WIN32
#include <wx/log.h>
#include <wx/msw/registry.h>
#endif

namespace {

// Bounds of one expansion: far beyond any real hint, small enough that a
// self-referring variable stops at once.
constexpr int kMaxReplacements = 256;
constexpr size_t kMaxExpandedLength = 32 * 1024;

const LinePattern& VariablePattern() {
  static const LinePattern pattern("\\$([a-zA-Z0-9_]+)");
  return pattern;
}

// In the pattern's own syntax the value name is "[^\]*" (any run without a
// backslash); the regular-expression library needs that backslash escaped.
const LinePattern& RegistryPattern() {
  static const LinePattern pattern("(.*)\\[(.*)\\]@([^\\\\]*)\\\\*(.*)", LetterCase::kExact);
  return pattern;
}

bool ReadVariable(const std::string& name, std::string& value) { return ReadEnvironmentValue(name, value); }

#ifdef _WIN32
// Values of the expandable-string type come back with their references expanded.
bool ReadRegistryValue(const std::string& key, const std::string& valueName, std::string& value) {
  // Silences wxWidgets log messages while in scope, so a failed registry read is reported only by
  // the return value.
  wxLogNull quiet;
  wxRegKey regKey(wxString::FromUTF8(key));
  const wxString name = wxString::FromUTF8(valueName);
  if (!regKey.Exists() || !regKey.HasValue(name)) return false;
  wxString text;
  if (!regKey.QueryValue(name, text, false)) return false;
  value = text.utf8_string();
  return true;
}
#endif

}  // namespace

InstallPathSources SystemInstallPathSources() {
  InstallPathSources sources;
  sources.variable = ReadVariable;
#ifdef _WIN32
  sources.registryValue = ReadRegistryValue;
#endif
  sources.isDirectory = [](const std::string& path) { return IsDirectory(path); };
  return sources;
}

std::string ExpandVariables(const std::string& expression, const InstallPathSources& sources) {
  std::string text = expression;
  std::vector<std::string> name;
  // A variable A whose value is "$A" is replaced 256 times and "$A" is returned. The length is
  // checked before each replacement, so the last value may carry the text past the bound.
  for (int replacements = 0; replacements < kMaxReplacements && text.size() <= kMaxExpandedLength;
       ++replacements) {
    if (!VariablePattern().Search(text, name)) break;
    const size_t end = VariablePattern().MatchEnd(text);
    // In "x/$HOME/y" the match ends at 7 and the name has 4 characters, so start is 7 - 4 - 1 = 2.
    const size_t start = end - name[0].size() - 1;  // the dollar sign
    std::string value;
    if (!sources.variable || !sources.variable(name[0], value)) value.clear();
    text.replace(start, end - start, value);
  }
  return text;
}

bool ParseRegistryReference(const std::string& expression, RegistryReference& reference) {
  std::vector<std::string> groups;
  if (!RegistryPattern().Search(expression, groups) || groups.size() != 4) return false;
  // The groups fill the fields in their declaration order, so the two must stay in step.
  // "HKLM[Software\X]@Dir\bin" gives "HKLM", "Software\X", "Dir" and "bin"; without "\bin" the
  // rest is empty.
  reference = {groups[0], groups[1], groups[2], groups[3]};
  return true;
}

std::string ApplyRegistryReference(const RegistryReference& reference, char separator,
                                   const InstallPathSources& sources) {
  std::string value;
  if (!sources.registryValue ||
      !sources.registryValue(reference.root + "\\" + reference.keyPath, reference.valueName, value))
    return std::string();
  // An empty value names no directory; the rest alone would be taken
  // relative to the program's own directory.
  if (value.empty()) return std::string();
  if (reference.rest.empty()) return value;
  // A value "C:\Games" with the rest "bin" gives "C:\Games\bin".
  return WithTrailingSeparator(value, separator) + reference.rest;
}

std::string ResolveInstallPath(const GlobalConfig& config, const SupportedGame& game,
                               const InstallPathSources& sources) {
  const char separator = config.PathSeparator();
  std::string result;
  for (const InstallHint& hint : game.hints) {
    if (hint.platformLetter != config.platformLetter) continue;
    // Variables are expanded before the registry step, so they may stand inside a reference. A
    // dollar sign in the value read from the registry is not expanded again.
    result = ExpandVariables(hint.expression, sources);
    RegistryReference reference;
    if (sources.registryValue && ParseRegistryReference(result, reference))
      result = ApplyRegistryReference(reference, separator, sources);
    // Each hint overwrites result, so a hint that fails this test still leaves its text behind,
    // and the last one's stands if none passes. Without an isDirectory source no hint can pass.
    if (!config.IsConfigured(game.abbreviation, result) && !result.empty() && sources.isDirectory &&
        sources.isDirectory(result))
      break;
  }
  // An empty result stays empty, since a lone separator would read as a root directory.
  if (!result.empty()) result = WithTrailingSeparator(result, separator);
  return result;
}

std::string ResolveInstallPath(const GlobalConfig& config, const SupportedGame* game) {
  if (!game) return std::string();
  return ResolveInstallPath(config, *game, SystemInstallPathSources());
}

std::string ResolveInstallPath(const GlobalConfig& config, const std::string& abbreviation) {
  if (abbreviation.empty()) return std::string();
  // FindGame gives null for an unknown abbreviation, which the pointer overload turns into an
  // empty string.
  return ResolveInstallPath(config, config.FindGame(abbreviation));
}
