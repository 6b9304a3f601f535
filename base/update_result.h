// Result codes of the update engine. Every operation that can fail returns one
// of these 32-bit values (0 for success) and fills an error text for the user.
#pragma once

#include <cstdint>

namespace UpdateResult {

inline constexpr int32_t Ok = 0;
inline constexpr int32_t Canceled = 1;
inline constexpr int32_t NothingToUpdate = 2;

inline constexpr int32_t FileMissing = 100;
inline constexpr int32_t TooManyUpdates = 101;
inline constexpr int32_t TransferFailed = 102;
inline constexpr int32_t BadUrl = 103;
inline constexpr int32_t ConnectFailed = 104;
inline constexpr int32_t TimedOut = 105;
inline constexpr int32_t TransferStalled = 106;
inline constexpr int32_t ConfigCorrupted = 107;
inline constexpr int32_t ConfigUnreadable = 108;
inline constexpr int32_t SelfUpdateFailed = 109;
inline constexpr int32_t VersionRetired = 110;
inline constexpr int32_t PageMissing = 111;
inline constexpr int32_t PageEmpty = 112;
inline constexpr int32_t PageUnreadable = 113;
inline constexpr int32_t PageBadHeader = 114;
inline constexpr int32_t GamePathMissing = 115;
inline constexpr int32_t ModuleDirFailed = 116;
inline constexpr int32_t PageDirFailed = 117;
inline constexpr int32_t LibraryDirFailed = 118;
inline constexpr int32_t ClientCopyFailed = 119;
inline constexpr int32_t ServerClientCopyFailed = 120;
inline constexpr int32_t ClientPageCopyFailed = 121;
inline constexpr int32_t AgentCopyFailed = 122;
inline constexpr int32_t ServerAgentCopyFailed = 123;
inline constexpr int32_t AgentPageCopyFailed = 124;
inline constexpr int32_t ServerCopyFailed = 125;
// There is no value 126.
inline constexpr int32_t ClientLibraryCopyFailed = 127;
inline constexpr int32_t AgentLibraryCopyFailed = 128;
inline constexpr int32_t ServerLibraryCopyFailed = 129;
inline constexpr int32_t GameNotSupported = 135;
inline constexpr int32_t ModuleDigestMismatch = 137;
inline constexpr int32_t SetupDigestMismatch = 141;
inline constexpr int32_t ArchiveInvalid = 142;
// A signed file ("rvgame.htm", "rvsecsv.htm") whose signature is missing,
// damaged, made by an untrusted key, made for another file, older than one
// accepted before, or expired: nothing of it was used.
inline constexpr int32_t SignatureRefused = 143;
// The run went through, but at least one game was skipped (GameNotSupported
// from its update) or deferred (ModuleInUse): not every game is up to date.
inline constexpr int32_t GamesSkipped = 144;
// The run went through and installed, but a running program (a game or its
// server) still has old modules of a game loaded: it runs them until it is
// started again.
inline constexpr int32_t RestartNeeded = 145;
// A game's install was not committed because a running program holds one of
// its module files (Windows cannot move such a file): the game keeps its
// whole old set and the run goes on; the next run installs it. A game's own
// result: the run then ends with GamesSkipped.
inline constexpr int32_t ModuleInUse = 146;

}  // namespace UpdateResult

// The text that goes with TransferFailed: the download or the temporary file
// it needs could not be written.
inline constexpr const char kTransferFailedText[] = "Downloading the update failed.  Please try again later.";
