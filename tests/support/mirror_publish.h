// A loopback mirror written by the publisher for tests, from manifest text
// (the publisher's own input format).
#pragma once

#include <string>

// Writes manifestText to scratchDir/manifest.txt and publishes the mirror it
// describes into root (the served tree). Returns "" when that worked, else
// the reason.
std::string PublishTestMirror(const std::string& manifestText, const std::string& scratchDir,
                              const std::string& root);

// The manifest lines of one game on the given platforms with client 2345,
// agent 12 and server 3001 as modules of the platform `moduleLetter` (the
// in-process tests' 'K'; a whole-program test passes the program's own).
std::string GameManifest(const std::string& abbreviation, const std::string& name,
                         const std::string& platforms = "K", char moduleLetter = 'K');
