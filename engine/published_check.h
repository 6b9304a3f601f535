// Whether files that the engine is about to keep or copy hold what the
// security information publishes: a module library by its digests, a module
// page by the library it converts into. Nothing unchecked is installed, kept
// or copied from another game directory.
#pragma once

#include <memory>
#include <string>

#include "base/scratch_file.h"
#include "config/module_kind.h"
#include "config/supported_game.h"

// Whether the file has the whole and tail digests that `set` publishes for
// `kind` (never for a module marked as not published).
bool HoldsPublishedModule(const std::string& path, const LatestModuleSet& set, const ModuleKind& kind);

// Whether a "Not Yet Supported" page for `kind` of `set` is taken at its
// word. Module pages are not signed: with a trusted key only where the signed
// security information marks the module as not published; without a key, as
// the page says.
bool HonoursNotYetSupported(const LatestModuleSet& set, const ModuleKind& kind, bool keysPinned);

// Cuts a "Not Yet Supported" page down to the head that says so, all of it
// that means anything: whatever a server sent after it is not kept.
bool CutPageToHead(const std::string& page);

// A private copy of `source` (in this process's temporary directory) when
// it holds the published module, else null: the file installed from it is
// the file checked.
std::unique_ptr<ScratchFile> CheckedModuleCopy(const std::string& source, const LatestModuleSet& set,
                                               const ModuleKind& kind);

// A private copy of the module page `source` when it converts into the
// published module, or is a "Not Yet Supported" page that is honoured (of
// which only the head is kept); checked the same way.
std::unique_ptr<ScratchFile> CheckedPageCopy(const std::string& source, const LatestModuleSet& set,
                                             const ModuleKind& kind, bool keysPinned);
