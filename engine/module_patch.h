// Patches between module versions. The publisher writes, beside a new module
// page, patches from earlier versions and lists each in the game's security
// information; the engine, when the installed module is one of those earlier
// versions, fetches the small patch instead of the page and makes the new
// library from the installed one. Anything amiss leaves the page to fetch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/module_page_writer.h"
#include "config/module_kind.h"
#include "config/supported_game.h"
#include "engine/updater.h"

// The security-information line that lists a patch:
//   "<p> rvpatch <kind> <letter> <version> <from version> <size> <patch MD5>
//    <from MD5> <from tail MD5>"
// It holds no "<p> F " (nor any "<" but the first), so the module-line
// pattern never matches it and readers that know only module lines skip it,
// while a signature over the file covers it.
std::string PatchLine(PlatformLetter letter, const ModulePatch& patch);
// Reads a patch line; false for any other line.
bool ReadPatchLine(const std::string& line, PlatformLetter& letter, ModulePatch& patch);

// The header of a module version's page, as the publisher writes it and as
// the engine writes the page it keeps after a patch.
ModulePageHeader ModulePageHeaderFor(PlatformLetter letter, char kind, int32_t version);

struct PatchAttempt {
  const std::string& abbreviation;
  const LatestModuleSet& set;
  const ModuleKind& kind;
  std::string installed;  // the installed module file, the patch's reference
  std::string pageFile;   // receives the new version's page
  const ProgressCallback& callback;
};

// Tries to make the new version of the module from the installed one and a
// listed patch. nullopt: no patch was used (none fits, or it was missing,
// damaged or gave another library: said in the run log) and the page is to be
// fetched. Ok: pageFile holds the page of the new version, written from a
// library that has the published digests. Canceled: the run was stopped
// while the patch arrived (errorText says so).
std::optional<int32_t> TryModulePatch(RVGameUpdater& updater, const PatchAttempt& attempt,
                                      std::string& errorText);
