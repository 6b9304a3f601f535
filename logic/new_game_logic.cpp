/*
 * Decides whether a game may enter the list at a given directory, and words the refusal for the
 * console or the window. CheckNewGame completes the path first, then stops at the first rule that
 * fails and returns the path together with the refusal. NewGameRefusalMessage takes that whole
 * result, because some texts quote the path. Neither changes the configuration: adding the entry
 * is left to the caller.
 */
#include "logic/new_game_logic.h"

#include "base/system_calls.h"
#include "base/text_util.h"
#include "config/global_config.h"
#include "logic/console_logic.h"

NewGameCheck CheckNewGame(const GlobalConfig& config, const SupportedGame* game, const std::string& path) {
  NewGameCheck check;
  // An empty path stays empty so that it is refused as kNoPath; a separator alone could name the
  // root directory. With "/" as separator, "/games/rv" is checked and returned as "/games/rv/".
  if (!path.empty()) check.path = WithTrailingSeparator(path, config.PathSeparator());
  // The null test of `game` must stay ahead of the two branches that dereference it. An unknown
  // game at a missing directory is therefore reported as kNoDirectory.
  if (check.path.empty())
    check.refusal = NewGameRefusal::kNoPath;
  else if (!GlobalConfig::CanStoreGamePath(check.path))
    check.refusal = NewGameRefusal::kUnstorablePath;
  else if (!IsDirectory(check.path))
    check.refusal = NewGameRefusal::kNoDirectory;
  else if (!game)
    check.refusal = NewGameRefusal::kUnknownGame;
  else if (config.IsConfigured(game->abbreviation, check.path))
    check.refusal = NewGameRefusal::kAlreadyConfigured;
  else if (!game->SupportsPlatform(config.platformLetter))
    check.refusal = NewGameRefusal::kNotOnThisSystem;
  return check;
}

RefusalMessage NewGameRefusalMessage(const NewGameCheck& check, NewGameAsker asker) {
  const bool window = asker == NewGameAsker::kWindow;
  switch (check.refusal) {
    case NewGameRefusal::kNoPath:
      if (window) return {"Game Install Path is Empty", "Please choose a valid game install path"};
      return {"No Game Path was Specified",
              "The game path was not specified.  Please choose a valid game install path using the -ag "
              "command-line option."};
    case NewGameRefusal::kUnstorablePath:
      return {kUnstorablePathCaption, UnstorablePathText(check.path)};
    case NewGameRefusal::kNoDirectory:
      return {window ? "Invalid Game Install Path" : "Game Install Path does not Exist",
              "The game install path " + check.path +
                  " does not exist.  Please choose a valid game install path."};
    case NewGameRefusal::kUnknownGame:
      // The window offers only games it knows: this would be its own fault.
      if (window) return {"Message", "Client data was NULL"};
      return {"Supported Game Information not Found", "Could not find supported game information"};
    case NewGameRefusal::kAlreadyConfigured:
      return {window ? "Game Install Path Already Configured" : "Game Path Already Configured",
              "This game install path has already been added to the list for update.  Please choose a "
              "different game and/or install path."};
    case NewGameRefusal::kNotOnThisSystem:
      return {"Game Not Supported on this OS", "This game is not supported on this operating system.\n"};
    // Without a default branch, compilers that warn about unhandled enumerators can point out a
    // new refusal that has no message.
    case NewGameRefusal::kNone:
      break;
  }
  return {};
}
