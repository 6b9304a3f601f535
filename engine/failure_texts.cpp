/*
 * Builds error and status sentences by joining fixed wording with the path, URL, limit or game the
 * caller passes in. No state is kept, so the functions can be called in any order. The caller has
 * usually settled what went wrong and picks the matching function; WriteFailedText alone chooses
 * between two wordings itself. Some texts nest: the lines about a game end in a text made
 * beforehand, and UnexpectedStatusText begins with the constant for a failed connection.
 */
#include "engine/failure_texts.h"

#include "base/system_calls.h"

std::string GamePathMissingText(const std::string& dir) {
  return "ERROR:  The game path specified (\"" + dir + "\")does not exist.  Please chose a valid game path.";
}

// RefuseLinkedGameDirectories passes the first link it finds, so `dir` may be one of the game's
// own directories or one in the per-user store.
std::string LinkedDirectoryText(const std::string& dir) {
  return "ERROR:  \"" + dir +
         "\" is a link, not a directory, and the update does not follow links there.  Please replace it "
         "with a directory.";
}

std::string FileInUseText(const std::string& path) {
  return "The file \"" + path +
         "\" is in use by a running program (a game that has loaded it).  "
         "Please close that program and update again.";
}

std::string NoLongerSupportedText(const std::string& abbreviation) {
  return "ERROR: The game \"" + abbreviation +
         "\" is no longer supported.  Please remove it from the list of games.";
}

std::string NotOnThisPlatformText(const std::string& abbreviation) {
  return "ERROR:  The game \"" + abbreviation + "\" is not supported on this platform.";
}

// `text` is appended unchanged, with its own "ERROR:" if it has one: game "ab" in /g gives `The
// game "ab" in /g was skipped: ERROR: ...`. It must be a finished sentence, because no period is
// added here.
std::string SkippedGameText(const std::string& abbreviation, const std::string& path,
                            const std::string& text) {
  return "The game \"" + abbreviation + "\" in " + path + " was skipped: " + text;
}

std::string DeferredGameText(const std::string& abbreviation, const std::string& path,
                             const std::string& text) {
  return "The game \"" + abbreviation + "\" in " + path +
         " was deferred to the next update, keeping its modules: " + text;
}

// This reports an update that succeeded, hence no "ERROR:". `users` closes the sentence as it
// stands, so the caller supplies the names already joined.
std::string RestartNeededText(const std::string& abbreviation, const std::string& path,
                              const std::string& users) {
  return "The game \"" + abbreviation + "\" in " + path +
         " was updated, but these programs still run its old modules until they are started again: " + users;
}

std::string FailedGameText(const std::string& abbreviation, const std::string& path,
                           const std::string& text) {
  return "The game \"" + abbreviation + "\" in " + path + " was not updated: " + text;
}

std::string DigestMismatchText(const std::string& page) {
  return "ERROR:  The module converted from \"" + page +
         "\" does not match the digests of the security information.  Please try updating again later.";
}

// Downloads.

const char kCouldNotConnectText[] =
    "ERROR: Could not connect to the update server.  Please make sure you are connected to the Internet.  "
    "If you have a security application that might be blocking RVSetup, please allow RVSetup in the "
    "security policy or temporarily disable your security program.";
// The ten minutes are wording only; nothing here measures the wait.
const char kTooManyUpdatesText[] =
    "ERROR:  You have attempted too many updates in a short period of time.  Please wait 10 minutes and "
    "then try again.";
const char kCanceledText[] = "Update canceled.";

std::string MissingFileText(const std::string& url) {
  return "ERROR: The update attempt failed because the file \"" + url +
         "\" is missing on the update servers.  Please try again later.";
}

std::string TimedOutText(const std::string& url) {
  return "ERROR:  The attempt to download \"" + url +
         "\" failed because the connection timed out.  Please make sure that you are properly connected to "
         "the Internet and try updating again later.";
}

// The servers answer 301 for the files of a program version they no longer serve.
std::string MovedText(const std::string& url) {
  // Unlike the texts for a missing file or a time-out, this one does not suggest a later try.
  return "ERROR:  The update server answered \"" + url + "\" with a permanent redirect.";
}

std::string NotAnArchiveText(const std::string& url) {
  return "ERROR:  The file \"" + url +
         "\" from the update server is not a readable archive.  Please try "
         "again later.";
}

std::string NotHttpText(const std::string& url) {
  return "ERROR:  The update server's answer to \"" + url +
         "\" was not an HTTP answer.  Please try again later.";
}

// `bound` is the limit, not the size that was received, and is printed as plain digits: 1048576
// reads "larger than 1048576 bytes".
std::string TooLargeText(const std::string& url, uint64_t bound) {
  return "ERROR:  The file \"" + url + "\" from the update server is larger than " + std::to_string(bound) +
         " bytes, the most this program accepts.  Please try again later.";
}

std::string TooSlowText(const std::string& url, uint64_t rate) {
  return "ERROR:  The download of \"" + url + "\" was slower than " + std::to_string(rate) +
         " bytes per second on average.  Please try again later.";
}

// `seconds` is likewise the limit rather than the time that passed, in whole seconds without
// conversion to minutes.
std::string TooLongText(const std::string& url, uint64_t seconds) {
  return "ERROR:  The download of \"" + url + "\" took longer than " + std::to_string(seconds) +
         " seconds, the most this program allows for one file.  Please try again later.";
}

// The limit here applies to the expanded entry, so a small archive can run into it although its
// download stayed within the bound of TooLargeText.
std::string EntryTooLargeText(const std::string& url, uint64_t bound) {
  return "ERROR:  The first entry of the archive \"" + url + "\" expands to more than " +
         std::to_string(bound) + " bytes, the most this program accepts.  Please try again later.";
}

// No error number is taken: the caller must already know that the disk is full, whereas
// WriteFailedText finds that out from its errno.
std::string DiskFullText(const std::string& url) {
  return "ERROR:  The disk is full: \"" + url +
         "\" could not be stored.  Please free some disk space and try "
         "again.";
}

std::string UnexpectedStatusText(const std::string& url, long status) {
  // The constant is turned into a std::string first because two character arrays cannot be joined
  // with `+`. It ends without a space, so the second part brings its own two. A status of 503 ends
  // the text with "with the status 503."
  return std::string(kCouldNotConnectText) + "  The update server answered \"" + url + "\" with the status " +
         std::to_string(status) + ".";
}

// Module pages.

const char kNotYetSupportedText[] = "ERROR:  This platform is not yet supported.";
const char kBadPageHeaderText[] = "ERROR:  The HTM file did not have a valid header.";

std::string PageMissingText(const std::string& pagePath) {
  return "ERROR:  \"" + pagePath + "\" does not exist.";
}

std::string PageUnreadableText(const std::string& pagePath) {
  return "ERROR:  Cannot open \"" + pagePath + "\".";
}

// Of the three texts for a page that is missing, unreadable or empty, only this one advises
// updating again.
std::string PageEmptyText(const std::string& pagePath) {
  return "ERROR:  \"" + pagePath + "\" is a zero byte file.  Please try updating again later.";
}

std::string ExpandsTooFarText(const std::string& pagePath, uint64_t bound) {
  return "ERROR:  The module page \"" + pagePath + "\" expands to more than " + std::to_string(bound) +
         " bytes, the most this program accepts.";
}

// `error` has to be the errno saved right after the failed write, since later calls, such as those
// of a cleanup, may change it.
std::string WriteFailedText(const std::string& libraryPath, int error) {
  if (IsDiskFullError(error))
    return "ERROR:  The disk is full: \"" + libraryPath +
           "\" could not be written.  Please free some disk space "
           "and try again.";
  // Any other error ends here, and its number does not appear in the text.
  return "ERROR:  Cannot write \"" + libraryPath + "\".";
}

// Signatures.

std::string SignatureRefusedText(const std::string& url, const std::string& why) {
  // `why` lands between a colon and a period added here, so it should have no closing period of
  // its own: "bad digest" gives "was refused: bad digest.  Nothing of it was used."
  return "ERROR:  The file \"" + url + "\" from the update server was refused: " + why +
         ".  Nothing of it was used.  Please try again later, or tell the update server's operator.";
}
