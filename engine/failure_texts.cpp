#include "engine/failure_texts.h"

std::string NoLongerSupportedText(const std::string& abbreviation) {
  return "ERROR: The game \"" + abbreviation + "\" is no longer supported.  Please remove it from the list of games.";
}

std::string NotOnThisPlatformText(const std::string& abbreviation) {
  return "ERROR:  The game \"" + abbreviation + "\" is not supported on this platform.";
}

std::string DigestMismatchText(const std::string& page) {
  return "ERROR:  The module converted from \"" + page +
         "\" does not match the digests of the security information.  Please try updating again later.";
}

std::string SignatureRefusedText(const std::string& url, const std::string& why) {
  return "ERROR:  The file \"" + url + "\" from the update server was refused: " + why +
         ".  Nothing of it was used.  Please try again later, or tell the update server's operator.";
}
