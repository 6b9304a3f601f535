// Error texts that more than one engine operation reports.
#pragma once

#include <string>

// A game that the global configuration no longer names.
std::string NoLongerSupportedText(const std::string& abbreviation);
// A game that the global configuration names, but not for this build's platform.
std::string NotOnThisPlatformText(const std::string& abbreviation);
// A converted module whose digests are not the published ones.
std::string DigestMismatchText(const std::string& page);
// A signed file that was refused, and why (part of a sentence).
std::string SignatureRefusedText(const std::string& url, const std::string& why);
