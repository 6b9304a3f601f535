// The update engine: one object per update run (or per first-run fetch). It
// owns the run's progress and the two update-server groups; its operations
// live in one source file each.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/file_users.h"
#include "base/timing.h"
#include "base/update_result.h"
#include "engine/install_journal.h"
#include "engine/server_group.h"
#include "engine/update_check.h"

class GlobalConfig;
class Session;
class WrittenModules;

class ConfiguredGame;
class HttpTransfer;
struct GamePlan;
struct PartialBody;
struct TryOutcome;

// Where the update servers keep the global configuration file.
inline constexpr const char kGlobalConfigServerPath[] = "downloads/rvgame.htm";

// Progress report of the engine: percent and a text (empty for a plain tick).
// Answers true to go on, false to cancel. An empty function reports nothing
// and never cancels.
using ProgressCallback = std::function<bool(int percent, const std::string& text)>;

// A configured game that a run went past without updating it, and why:
// skipped (GameNotSupported: nothing the user can do but wait), deferred
// (ModuleInUse: a running program holds one of its modules; the next run
// installs it) or failed (GamePathMissing: its directory is not there, e.g.
// an unmounted drive).
struct SkippedGame {
  int32_t index = 0;  // ConfiguredGame::index
  std::string abbreviation;
  std::string path;
  std::string text;  // the text of the update that skipped it
  int32_t result = UpdateResult::GameNotSupported;
  bool Deferred() const { return result == UpdateResult::ModuleInUse; }
  bool Failed() const { return result != UpdateResult::GameNotSupported && !Deferred(); }
  // "failed", "deferred" or "skipped": the word reports use for it.
  const char* Outcome() const { return Failed() ? "failed" : Deferred() ? "deferred" : "skipped"; }
};

// A configured game that a run left alone because the only modules of it that
// would change are held by the user.
struct HeldGame {
  int32_t index = 0;  // ConfiguredGame::index
  std::string abbreviation;
  std::string path;
  std::string kinds;  // the held kinds, "client, agent"
};

// A configured game whose modules a run replaced while running programs had
// the old ones loaded: they run the old modules until they are started again.
struct RestartGame {
  int32_t index = 0;  // ConfiguredGame::index
  std::string abbreviation;
  std::string path;
  std::vector<FileUser> users;
};

class RVGameUpdater {
 public:
  // Fills both server groups from the settings, every entry untested. The
  // run works on the session's configuration.
  explicit RVGameUpdater(Session& session);

  GlobalConfig& Config() const;
  // What this run has noted of the module files it wrote.
  WrittenModules& Written() const;

  // --- the whole run (run_update.cpp) ---
  // Brings the global configuration, the program itself and every configured
  // game up to date. The caller sets the progress to 0 first. On failure the
  // error text holds the text of the step that ended the run. A run that
  // skipped a game (GameNotSupported) goes on with the others and ends with
  // GamesSkipped, the skipped games in `skippedGames` and, one line each, in
  // the error text. A game whose directory is missing fails alone in the
  // same way, before anything is fetched for it; the run then ends with
  // GamePathMissing, which outranks GamesSkipped. A game whose install a
  // running program holds up (ModuleInUse) is deferred the same way: it
  // keeps its whole old set and counts like a skipped game.
  int32_t RunUpdate(const ProgressCallback& callback, std::string& errorText);
  // The global configuration: fetched once per process while the file
  // exists, then (re)loaded on every run.
  int32_t FetchGlobalConfig(const ProgressCallback& callback, std::string& errorText);

  // --- the check (check_updates.cpp) ---
  // Fetches what a run decides from and tells what it would change, without
  // installing anything or starting a self-update.
  UpdateCheck CheckForUpdates(const ProgressCallback& callback);

  // --- self-update (self_update.cpp) ---
  // When a newer build of the program is published: downloads it, checks its
  // digest and starts it in place of this process. Returns 0 when no newer
  // build is named (or, with a test's process ender, once the new build was
  // started); any other result means the self-update did not happen and
  // nothing of it is left behind.
  int32_t SelfUpdate(const ProgressCallback& callback, std::string& errorText);

  // --- progress and fixed waits (updater.cpp) ---
  void SetProgress(float value);
  // Adds delta and keeps the result within 0..99 (only the end of a run
  // reaches 100); returns the new value.
  float AddProgress(float delta);
  // One of the run's fixed waits, then a question to the callback whether to
  // go on: the window keeps answering during the wait (base/timing.h), and a
  // Cancel pressed meanwhile ends the step here, before it changes anything
  // more. Ok, or Canceled with its text. The callback is given `percent`
  // (the self-update's steps show their own), else the run's progress.
  int32_t WaitThenCheck(Timing::ms duration, const ProgressCallback& callback, std::string& errorText,
                        int percent = -1);

  // --- download client (url_list.cpp, download.cpp) ---
  // Probes the group as needed and returns the URLs to try for a
  // server-relative path: the ".zip" form first, then the path itself. Empty
  // when no server of the group answered.
  std::vector<std::string> BuildFileUrlList(const std::string& path);
  std::vector<std::string> BuildSecurityUrlList(const std::string& path);
  // Fetches the first URL that answers 200 into `destination` (a ".zip"
  // answer is unpacked: its first entry's data). Returns an UpdateResult and
  // sets `errorText` as the result requires. On failure the destination is
  // left as it was.
  // A file larger than the file bound (base/bounds.h) is refused.
  int32_t Download(const std::vector<std::string>& urls, const std::string& destination,
                   const ProgressCallback& callback, std::string& errorText);
  // The same, held to maxBytes (a file whose size the security information
  // lists). (module_patch.cpp)
  int32_t DownloadUpTo(const std::vector<std::string>& urls, const std::string& destination,
                       const ProgressCallback& callback, std::string& errorText, uint64_t maxBytes);
  // The same for the configuration and security-information files, which are
  // held to the smaller text-file bound.
  int32_t DownloadText(const std::vector<std::string>& urls, const std::string& destination,
                       const ProgressCallback& callback, std::string& errorText);

  // The same for "rvgame.htm" and "rvsecsv.htm" when trusted keys are set
  // (engine/trusted_keys.h): the signature at the answering server's URL +
  // ".minisig" is fetched too, and the file reaches `destination` only when
  // a trusted key signed it for `serverPath`, no older than the copy
  // accepted before and not expired; otherwise SignatureRefused with a text
  // that names the file and the reason. Without keys: DownloadText.
  // `signedAtLeast` (unix seconds, 0 for none): no copy signed earlier is
  // taken, even where none was accepted before. (signed_fetch.cpp)
  int32_t DownloadSignedText(const std::string& serverPath, const std::vector<std::string>& urls,
                             const std::string& destination, const ProgressCallback& callback,
                             std::string& errorText, int64_t signedAtLeast = 0);
  // A ".minisig" file, held to the signature bound.
  int32_t DownloadSignature(const std::vector<std::string>& urls, const std::string& destination,
                            const ProgressCallback& callback, std::string& errorText);

  // --- security information (security_info.cpp) ---
  // Fetches every configured game's "rvsecsv.htm" once per process into the
  // games' newest module sets.
  int32_t FetchSecurityInformation(const ProgressCallback& callback, std::string& errorText);
  // Reads one security-information file into the sets of the supported game
  // `abbreviation`; false only when the file does not exist.
  static bool ReadSecurityInformation(const GlobalConfig& config, const std::string& abbreviation,
                                      const std::string& path);

  // --- module installation (game_directories.cpp, update_game.cpp,
  // copy_from_twin.cpp; the page conversion itself is in convert_htm.cpp) ---
  // Checks the game directory and creates its "rv", "rv/htm" and "rv/dll".
  int32_t EnsureGameDirectories(const ConfiguredGame& game, std::string& errorText);
  // Downloads, converts, checks and installs what the game's plan says waits
  // (config/update_plan.h); `share` is the percentage of the run given to
  // this game.
  int32_t UpdateGame(ConfiguredGame& game, const GamePlan& plan, const ProgressCallback& callback, int share,
                     std::string& errorText);
  // Fills `target` from an up-to-date entry `source` of the same game (null
  // when that entry is gone), the kinds that `plan` says wait alone, staged
  // and committed together like a fetched set. ModuleInUse (with its text)
  // when a running program holds a file of `target`: nothing of the copy
  // went in. Callback and share are not used.
  int32_t CopyFromTwin(ConfiguredGame& target, const ConfiguredGame* source, const GamePlan& plan,
                       const ProgressCallback& callback, int share, std::string& errorText);

  float progress = 0;
  // Whether a running program holds a file so that an install cannot move
  // it; empty: the system is asked (IsFileInUse). Tests name files here.
  FileInUseProbe fileInUse;
  std::vector<SkippedGame> skippedGames;  // of the last RunUpdate
  std::vector<RestartGame> restartGames;  // of the last RunUpdate
  std::vector<HeldGame> heldGames;        // of the last RunUpdate
  ServerGroup fileServers;
  ServerGroup securityServers;

 private:
  Session& session_;
  // `progress` truncated, as every callback receives it.
  int Percent() const { return static_cast<int>(progress); }
  int32_t DownloadWithin(const std::vector<std::string>& urls, const std::string& destination,
                         const ProgressCallback& callback, std::string& errorText, uint64_t maxBytes);
  // One walk through the URLs of one server, and the body of the answer.
  TryOutcome TryOnce(const std::vector<std::string>& urls, const std::string& destination,
                     const ProgressCallback& callback, std::string& errorText, uint64_t maxBytes,
                     PartialBody& partial);
  TryOutcome ReceiveBody(HttpTransfer& transfer, const std::string& url, const std::string& destination,
                         const ProgressCallback& callback, std::string& errorText, uint64_t maxBytes,
                         PartialBody& partial);
  // The URL less the base of the server it lies below, in either group.
  std::string FileKeyOf(const std::string& url) const;
};
