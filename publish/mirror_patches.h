// Patches beside a new module page: from the libraries of the last earlier
// versions whose pages the tree already holds, so that a program with one of
// them installed fetches a small patch instead of the whole page.
#pragma once

#include <string>

#include "publish/mirror_tree.h"

// Writes the patches to `module`'s `library` (its bytes) from at most `count`
// earlier versions of the same game, platform and kind, newest first, whose
// pages under root convert; appends their security-information lines to
// `lines`, each ending in "<br>\n". An earlier page that does not convert (a
// "Not Yet Supported" page, say) is passed over. False with a reason when a
// patch cannot be made or written.
bool WriteModulePatches(const MirrorModule& module, const std::string& library, int count,
                        const std::string& root, std::string& lines, std::string& reason);
