// The engine's error texts that more than one operation reports, and those of
// downloads: the one table of them, which the tests take their texts from too.
#pragma once

#include <cstdint>
#include <string>

// A configured game directory that does not exist (`dir` as stored, with its separator).
std::string GamePathMissingText(const std::string& dir);
// A link where a directory of the game's modules (or of the per-user store) belongs.
std::string LinkedDirectoryText(const std::string& dir);
// Said after a failed copy when a running program (a game) holds the file.
std::string FileInUseText(const std::string& path);
// A game that the global configuration no longer names.
std::string NoLongerSupportedText(const std::string& abbreviation);
// A game that the global configuration names, but not for this build's platform.
std::string NotOnThisPlatformText(const std::string& abbreviation);
// A converted module whose digests are not the published ones.
std::string DigestMismatchText(const std::string& page);
// One line of a run that skipped the game at `path`: which game, and the
// text of the update that skipped it.
std::string SkippedGameText(const std::string& abbreviation, const std::string& path,
                            const std::string& text);
// The same for a game that failed while the run went on (its directory is missing).
std::string FailedGameText(const std::string& abbreviation, const std::string& path, const std::string& text);
// The same for a game left whole and old because a running program holds
// one of its module files (the text names it): the next update installs it.
std::string DeferredGameText(const std::string& abbreviation, const std::string& path,
                             const std::string& text);
// The line of a game that was updated while running programs (`users`, as
// FileUsersText names them) still have its old modules loaded.
std::string RestartNeededText(const std::string& abbreviation, const std::string& path,
                              const std::string& users);

// Downloads.
// No server of a group answered, or the connection could not be made.
extern const char kCouldNotConnectText[];
// The server answered 505.
extern const char kTooManyUpdatesText[];
// The user canceled the transfer.
extern const char kCanceledText[];
// The file is on none of the servers (404, 302, or no status).
std::string MissingFileText(const std::string& url);
// No answer within the answer time-out.
std::string TimedOutText(const std::string& url);
// The servers answer 301 for the files of a program version they no longer serve.
std::string MovedText(const std::string& url);
// A ".zip" answer that is no archive.
std::string NotAnArchiveText(const std::string& url);
// An answer that begins like a status line but is none.
std::string NotHttpText(const std::string& url);
// A body larger than the bound (announced or received).
std::string TooLargeText(const std::string& url, uint64_t bound);
// A body below the least average rate once the grace time is over.
std::string TooSlowText(const std::string& url, uint64_t rate);
// A body that took longer than the most time one file may take.
std::string TooLongText(const std::string& url, uint64_t seconds);
// An archive whose first entry expands beyond the bound.
std::string EntryTooLargeText(const std::string& url, uint64_t bound);
// The disk filled up while the file was stored.
std::string DiskFullText(const std::string& url);
// A server that was reached but answered a status the download does not take:
// the text of a failed connection, then what the server answered.
std::string UnexpectedStatusText(const std::string& url, long status);

// Module pages (the conversion to a library).
// A "Not Yet Supported" page.
extern const char kNotYetSupportedText[];
// A page without the header of a module page in its first 256 bytes.
extern const char kBadPageHeaderText[];
std::string PageMissingText(const std::string& pagePath);
std::string PageUnreadableText(const std::string& pagePath);
std::string PageEmptyText(const std::string& pagePath);
// A page whose library would grow past the bound.
std::string ExpandsTooFarText(const std::string& pagePath, uint64_t bound);
// The library could not be written (errno `error`; a full disk says so).
std::string WriteFailedText(const std::string& libraryPath, int error);

// Signatures.
// A signed file that was refused, and why (part of a sentence).
std::string SignatureRefusedText(const std::string& url, const std::string& why);
