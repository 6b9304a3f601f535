// A loopback mirror written by the publisher for tests, from manifest text
// (the publisher's own input format).
#pragma once

#include <string>

#include "support/test_platform.h"

// Writes manifestText to scratchDir/manifest.txt and publishes the mirror it
// describes into root (the served tree). Returns "" when that worked, else
// the reason.
std::string PublishTestMirror(const std::string& manifestText, const std::string& scratchDir,
                              const std::string& root);

// The manifest lines of one game on the given platforms with client 2345,
// agent 12 and server 3001 as modules of the platform `moduleLetter` (by
// default the build's own, on which the in-process tests run).
std::string GameManifest(const std::string& abbreviation, const std::string& name,
                         const std::string& platforms = test_platform::LetterText(),
                         char moduleLetter = test_platform::Letter());
