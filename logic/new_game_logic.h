// The one check of a new entry of the game list, made by the console command
// (-ag) and by the Add a Game window alike, and what each of them says when
// it refuses the entry.
#pragma once

#include <string>

class GlobalConfig;
class SupportedGame;

// Why a game cannot be added at a directory, in the order the checks run.
enum class NewGameRefusal {
  kNone,               // it can be added
  kNoPath,             // no directory given (or proposed)
  kUnstorablePath,     // a line break, which the game list cannot store
  kNoDirectory,        // the directory does not exist
  kUnknownGame,        // no supported game of that name
  kAlreadyConfigured,  // that game at that directory is already listed
  kNotOnThisSystem,    // the game does not run on this platform
};

struct NewGameCheck {
  NewGameRefusal refusal = NewGameRefusal::kNone;
  std::string path;  // the directory as it would be stored: with a separator at its end
};

// Checks an entry of `game` (null: none of that name) at `path` against the
// running configuration; the first failing check is the refusal.
NewGameCheck CheckNewGame(const GlobalConfig& config, const SupportedGame* game, const std::string& path);

// Who asks: the wording differs where the window names its own controls.
enum class NewGameAsker { kConsole, kWindow };

struct RefusalMessage {
  std::string caption;
  std::string text;
};

// What the asker shows for a refused entry (the check's refusal is not kNone).
RefusalMessage NewGameRefusalMessage(const NewGameCheck& check, NewGameAsker asker);
