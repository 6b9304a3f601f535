// The process-wide configuration: supported games, the user's game list,
// platform identity, proxy and run flags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/configured_game.h"
#include "config/platform.h"
#include "config/supported_game.h"

// The program's two data files, in the working directory.
inline constexpr const char kGlobalConfigFileName[] = "rvgame.htm";
inline constexpr const char kUserGameListFileName[] = "rvuser.htm";

// The two kinds of program build: with windows, and console-only.
enum class SetupKind { kWindow, kConsoleOnly };

class GlobalConfig {
 public:
  // Identity of the build and the running system; the defaults are the real ones.
  explicit GlobalConfig(PlatformLetter letter = BuildPlatformLetter(),
                        const OsIdentity& os = QueryOsIdentity(),
                        std::string userDataDirIn = ComputeUserDataDir());

  // --- global configuration file "rvgame.htm" ---
  int32_t Load(const std::string& fileName, std::string& errorText);
  SupportedGame* FindGame(const std::string& abbreviation) const;
  bool IsKnownGame(const std::string& abbreviation) const { return FindGame(abbreviation) != nullptr; }
  // The display name, or the empty string when the game is unknown.
  std::string GetDisplayName(const std::string& abbreviation) const;
  int32_t GetIconIndex(const std::string& abbreviation) const;
  std::string SupportedGamesText() const;
  bool NewerSetupAvailable() const;
  // Whether a downloaded build of the given kind with that digest is one the
  // file publishes for this platform.
  bool AcceptsSetupDigest(const std::string& digest, SetupKind kind) const;

  // --- platform identity ---
  int GetOwnVersion() const { return OwnVersionForLetter(platformLetter); }
  std::string GetPlatformTag() const { return PlatformTagForLetter(platformLetter); }
  std::string GetLibraryExtension() const { return LibraryExtensionForFamily(osFamily); }
  std::string GetExecutableExtension() const { return ExecutableExtensionForFamily(osFamily); }
  bool IsWindows() const { return osFamily == kWindowsFamily; }
  bool MatchesPlatform(PlatformLetter letter) const { return LettersMatch(platformLetter, letter); }
  std::string GetGameDataDir(const std::string& abbreviation) const {
    return GameDataDirFor(userDataDir, abbreviation);
  }
  // The path separator of the running system.
  char PathSeparator() const { return IsWindows() ? '\\' : '/'; }

  // --- user game list "rvuser.htm" ---
  // True when the file was read; false when there is none, or when it is
  // there but cannot be read: then userGameListError says so and saving is
  // refused until a later load reads it.
  bool LoadUserGameList(const std::string& fileName);
  // Makes entries of the kept game lines whose games the configuration now
  // knows for this platform (a configuration fetched after the list was
  // read); returns the new entries.
  std::vector<ConfiguredGame*> AdoptKeptGameLines();
  // Writes the list through a temporary file renamed into place; false with
  // an error text when the file could not be written.
  bool SaveUserGameList(const std::string& fileName, std::string& errorText);
  void AddConfiguredGame(std::unique_ptr<ConfiguredGame> game);
  void RemoveConfiguredGame(int32_t index);
  bool IsConfigured(const std::string& abbreviation, const std::string& path) const;
  // Whether a game line can carry the path so that it reads back unchanged:
  // a line break would end the line inside it.
  static bool CanStoreGamePath(const std::string& path);
  // The listing of -l; with holds, each entry's held kinds after its versions.
  std::string ConfiguredGamesText(const class GameHolds* holds = nullptr);
  std::string GetProxy() const { return proxy; }
  ConfiguredGame* FindConfiguredGame(int32_t index) const;

  std::vector<std::unique_ptr<SupportedGame>> supportedGames;
  std::vector<std::unique_ptr<ConfiguredGame>> configuredGames;
  int32_t lastGameIndex = -1;
  bool globalConfigFetched = false;
  bool securityInfoFetched = false;
  std::string userDataDir;
  int32_t latestSetupVersion = 0;
  // Digests of "rvsetup_md5" lines, and of "rvsetup_cli_md5" lines (the
  // console-only build), for this platform.
  std::vector<std::string> acceptedSetupDigests;
  std::vector<std::string> consoleSetupDigests;
  PlatformLetter platformLetter;
  bool ntSixOrLater = false;
  bool agreementAccepted = false;
  std::string proxy;
  bool quiet = false;

  // Family name of the running system ("Windows", "Unix", "Macintosh", ...).
  std::string osFamily;
  // Game lines of "rvuser.htm" for games the loaded configuration does not
  // know, and damaged lines (holding a zero byte) that read as nothing;
  // written back unchanged on save so that they are never lost.
  std::vector<std::string> keptUserLines;
  // Set while the user's game list file is there but could not be read.
  std::string userGameListError;

 private:
  // Whether the line is a game line of a game known for this platform, with
  // its abbreviation and directory.
  bool ReadUsableGameLine(const std::string& line, std::string& abbreviation, std::string& directory) const;
};
