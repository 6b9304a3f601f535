// Whether files that the engine is about to keep or copy hold what the
// security information publishes: a module library by its digests, a module
// page by the library it converts into. Nothing unchecked is installed, kept
// or copied from another game directory.
#pragma once

#include <string>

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

// Copies `source` over `target` only when it holds the published module. The
// bytes are first copied into a temporary file of this process and checked
// there, so the file installed is the file checked.
bool CopyPublishedModule(const std::string& source, const std::string& target, const LatestModuleSet& set,
                         const ModuleKind& kind);

// Copies the module page `source` over `target` only when it converts into
// the published module, or is a "Not Yet Supported" page that is honoured
// (of which only the head is kept); checked the same way.
bool CopyPublishedPage(const std::string& source, const std::string& target, const LatestModuleSet& set,
                       const ModuleKind& kind, bool keysPinned);
