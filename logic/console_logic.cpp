#include "logic/console_logic.h"

#include <memory>

#include "base/run_log.h"
#include "config/game_holds.h"
#include "config/install_path.h"
#include "config/module_kind.h"
#include "config/session.h"
#include "engine/game_journal.h"
#include "engine/updater.h"
#include "logic/check_logic.h"
#include "logic/new_game_logic.h"
#include "logic/run_lock_logic.h"

const char* const kListNotSavedCaption = "Game List not Saved";
const char* const kUnstorablePathCaption = "Game Install Path not Usable";

std::string UnstorablePathText(const std::string& path) {
  return "The game install path " + path +
         " holds a line break, which the game list cannot store.  Please choose a different game "
         "install path.";
}

void ReloadSavedGameList(GlobalConfig& config) {
  config.configuredGames.clear();
  config.keptUserLines.clear();
  config.LoadUserGameList(kUserGameListFileName);
}

namespace {

const char kListCaption[] = "Currently Configured Games";

void ShowError(ConsoleHost& host, const std::string& caption, const std::string& text) {
  host.ShowTitledMessage(text, caption, MessageKind::Error);
}

void ShowInformation(ConsoleHost& host, const std::string& caption, const std::string& text) {
  host.ShowTitledMessage(text, caption, MessageKind::Information);
}

// Saves "rvuser.htm"; a failure is reported with its reason, as the change
// would otherwise be lost without a word.
bool SaveGameList(ConsoleHost& host) {
  std::string errorText;
  if (host.GetSession().Config().SaveUserGameList(kUserGameListFileName, errorText)) return true;
  LogLine("game list not saved: " + errorText);
  ShowError(host, kListNotSavedCaption, errorText);
  return false;
}

// Takes the run lock and re-reads the game list, so that a change applies to
// what the file holds now and a concurrent copy's change is kept. Returns 0,
// or the status of the failure it has shown.
int LockAndReload(RunLock& lock, ConsoleHost& host) {
  if (!TakeRunLock(host.GetSession().Config(), lock)) {
    ShowError(host, RunLockFailureOf(lock).caption, RunLockFailureOf(lock).text);
    return kStatusLockHeld;
  }
  ReloadGameListForChange(host.GetSession().Config());
  // A list that cannot be read is not changed: its entries are unknown.
  const std::string& unreadable = host.GetSession().Config().userGameListError;
  if (!unreadable.empty()) {
    LogLine("game list not saved: " + unreadable);
    ShowError(host, kListNotSavedCaption, unreadable);
    return kStatusRefused;
  }
  return 0;
}

// The refusal of an index that names no entry of the list; `wish` says what
// the user wished to do with that game.
std::string InvalidGameIndexText(const std::string& number, const std::string& wish) {
  return number + " is an invalid game index.  Please choose the valid game index for the game " + wish +
         ".\n";
}

int AddGame(const CommandLineOptions& options, ConsoleHost& host) {
  RunLock lock;
  if (const int status = LockAndReload(lock, host)) return status;
  GlobalConfig& config = host.GetSession().Config();
  const std::string& abbreviation = options.addGameValue;
  const std::string given =
      options.addGamePath ? options.addGamePathValue : ResolveInstallPath(config, abbreviation);
  const SupportedGame* game = config.FindGame(abbreviation);
  const NewGameCheck check = CheckNewGame(config, game, given);
  if (check.refusal != NewGameRefusal::kNone) {
    const RefusalMessage message = NewGameRefusalMessage(check, NewGameAsker::kConsole);
    ShowError(host, message.caption, message.text);
    return kStatusRefused;
  }
  const std::string& path = check.path;

  config.AddConfiguredGame(std::make_unique<ConfiguredGame>(game->abbreviation, path));
  config.securityInfoFetched = false;
  if (!SaveGameList(host)) return kStatusRefused;
  LogLine("game added: " + game->abbreviation + " " + path);
  ShowInformation(host, "Game Added", "Game added to the list.\n");
  ShowInformation(host, "Games Currently Configured", config.ConfiguredGamesText());
  return 0;
}

int RemoveGame(long number, ConsoleHost& host) {
  RunLock lock;
  if (const int status = LockAndReload(lock, host)) return status;
  GlobalConfig& config = host.GetSession().Config();
  // Taken as unsigned, zero and every negative number are out of range.
  const auto position = static_cast<unsigned long>(number);
  if (position < 1 || position > config.configuredGames.size()) {
    ShowError(host, "Invalid Game Index", InvalidGameIndexText(std::to_string(number), "you wish to remove"));
    ShowInformation(host, kListCaption, config.ConfiguredGamesText());
    return kStatusRefused;
  }
  // The entry listed at that position (in a run that has removed nothing,
  // its index is the position less one).
  const ConfiguredGame& game = *config.configuredGames[position - 1];
  const std::string entry = game.abbreviation + " " + game.path;
  config.RemoveConfiguredGame(game.index);
  if (!SaveGameList(host)) return kStatusRefused;
  LogLine("game removed: " + entry);
  ShowInformation(host, "Game Removed", "Game removed from the list.\n");
  return 0;
}

const char kHoldsNotSavedCaption[] = "Held Modules not Saved";

// The entry number and the kinds of a --hold or --release value: "N" for
// every kind of the entry, "N:KIND" for one. False when the value is neither.
bool ParseHoldValue(const std::string& value, unsigned long& number, std::vector<const ModuleKind*>& kinds) {
  const size_t colon = value.find(':');
  const std::string digits = value.substr(0, colon);
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  number = std::stoul(digits);
  kinds.clear();
  for (const ModuleKind& kind : kModuleKinds)
    if (colon == std::string::npos || value.substr(colon + 1) == kind.word) kinds.push_back(&kind);
  return !kinds.empty();
}

// Holds or releases modules of one entry, keyed by its abbreviation and
// directory, under the run lock so that a run never sees half a change.
int ChangeHolds(const std::string& value, bool hold, ConsoleHost& host) {
  RunLock lock;
  if (const int status = LockAndReload(lock, host)) return status;
  GlobalConfig& config = host.GetSession().Config();
  unsigned long position = 0;
  std::vector<const ModuleKind*> kinds;
  if (!ParseHoldValue(value, position, kinds)) {
    ShowError(host, "Invalid Hold",
              value +
                  " names no game index and module.  Please give the game's index as -l lists it, "
                  "optionally followed by :client, :agent or :server.\n");
    return kStatusRefused;
  }
  if (position < 1 || position > config.configuredGames.size()) {
    ShowError(host, "Invalid Game Index",
              InvalidGameIndexText(std::to_string(position),
                                   std::string("whose modules you wish to ") + (hold ? "hold" : "release")));
    ShowInformation(host, kListCaption, config.ConfiguredGamesText());
    return kStatusRefused;
  }
  const ConfiguredGame& game = *config.configuredGames[position - 1];
  GameHolds holds(config.IsWindows());
  std::string errorText;
  if (!holds.Load(kGameHoldsFileName, errorText)) {
    LogLine("holds not saved: " + errorText);
    ShowError(host, kHoldsNotSavedCaption, errorText);
    return kStatusRefused;
  }
  std::string words;
  for (const ModuleKind* kind : kinds) {
    if (hold)
      holds.Hold(game.abbreviation, game.path, kind->word);
    else
      holds.Release(game.abbreviation, game.path, kind->word);
    words += (words.empty() ? "" : ", ") + std::string(kind->word);
  }
  if (!holds.Save(kGameHoldsFileName, errorText)) {
    LogLine("holds not saved: " + errorText);
    ShowError(host, kHoldsNotSavedCaption, errorText);
    return kStatusRefused;
  }
  LogLine(std::string(hold ? "held: " : "released: ") + game.abbreviation + " " + game.path + " " + words);
  ShowInformation(
      host, hold ? "Modules Held" : "Modules Released",
      (hold ? "Updates leave these modules of " + game.abbreviation + " " + game.path + " as they are: "
            : "Updates change these modules of " + game.abbreviation + " " + game.path + " again: ") +
          words + ".\n");
  ShowInformation(host, kListCaption, config.ConfiguredGamesText(&holds));
  return 0;
}

// Lists the entries with what they hold; a list of held modules that cannot
// be read is an error, not an empty one.
int ListGames(ConsoleHost& host) {
  GlobalConfig& config = host.GetSession().Config();
  GameHolds holds(config.IsWindows());
  std::string errorText;
  if (!holds.Load(kGameHoldsFileName, errorText)) {
    ShowError(host, kListCaption, errorText);
    return kStatusRefused;
  }
  ShowInformation(host, kListCaption, config.ConfiguredGamesText(&holds));
  return 0;
}

// Puts back the previous modules of the entry listed at `number`, under the
// run lock (whose taking has finished or undone any install left unfinished).
int RollBack(long number, ConsoleHost& host) {
  RunLock lock;
  if (const int status = LockAndReload(lock, host)) return status;
  const GlobalConfig& config = host.GetSession().Config();
  RollbackReport report;
  report.entry = number;
  const auto position = static_cast<unsigned long>(number);
  if (position < 1 || position > config.configuredGames.size()) {
    report.caption = "Invalid Game Index";
    report.text = InvalidGameIndexText(std::to_string(number), "whose modules you wish to roll back");
    report.status = kStatusRefused;
    host.ShowRollback(report);
    return report.status;
  }
  const ConfiguredGame& game = *config.configuredGames[position - 1];
  report.abbreviation = game.abbreviation;
  report.path = game.path;
  const RollbackOutcome outcome = RollBackGame(config, game, host.GetSession().Written());
  report.files = outcome.files;
  switch (outcome.kind) {
    case RollbackOutcome::Kind::kRolledBack:
      report.outcome = RollbackReport::Outcome::kRolledBack;
      report.caption = "Modules Rolled Back";
      report.text = "The previous modules of " + game.abbreviation + " in " + game.path +
                    " are back in place.  --rollback " + std::to_string(number) +
                    " again returns to the newer ones.\n";
      break;
    case RollbackOutcome::Kind::kNoPreviousSet:
      report.outcome = RollbackReport::Outcome::kNoPreviousSet;
      report.caption = "No Previous Modules";
      report.text = "ERROR:  There are no previous modules of " + game.abbreviation + " in " + game.path +
                    " to put back: an update keeps the modules it replaces.";
      report.status = kStatusRefused;
      break;
    case RollbackOutcome::Kind::kNotRolledBack:
      report.outcome = RollbackReport::Outcome::kNotRolledBack;
      report.caption = "Modules Not Rolled Back";
      report.text = outcome.text + "  The game keeps the modules it has.";
      report.status = kStatusUpdateFailed;
      break;
  }
  LogLine("rollback of " + game.abbreviation + " " + game.path + ": " + report.caption);
  host.ShowRollback(report);
  return report.status;
}

// Under the run lock, as the check may fetch "rvgame.htm" as a run would.
int CheckForUpdates(ConsoleHost& host) {
  RunLock lock;
  if (!TakeRunLock(host.GetSession().Config(), lock)) {
    ShowError(host, RunLockFailureOf(lock).caption, RunLockFailureOf(lock).text);
    return kStatusLockHeld;
  }
  UpdateCheck check;
  {
    RVGameUpdater updater(host.GetSession());
    updater.SetProgress(0);
    check = updater.CheckForUpdates(nullptr);
  }
  LogLine("check result " + std::to_string(check.result) + ", status " + std::to_string(CheckStatus(check)) +
          (check.errorText.empty() ? "" : ": " + check.errorText));
  if (!host.GetSession().Config().quiet) host.ShowCheck(check);
  return CheckStatus(check);
}

}  // namespace

void ConsoleHost::ShowCheck(const UpdateCheck& check) {
  ShowTitledMessage(CheckReportText(check), check.Failed() ? kCheckFailedCaption : kCheckCaption,
                    check.Failed() ? MessageKind::Error : MessageKind::Information);
}

void ConsoleHost::ShowRollback(const RollbackReport& report) {
  ShowTitledMessage(report.text, report.caption,
                    report.status == 0 ? MessageKind::Information : MessageKind::Error);
  if (report.outcome == RollbackReport::Outcome::kInvalidIndex)
    ShowInformation(*this, kListCaption, GetSession().Config().ConfiguredGamesText());
}

int CarryOutConsoleCommand(ConsoleCommand command, const CommandLineOptions& options, ConsoleHost& host) {
  GlobalConfig& config = host.GetSession().Config();
  switch (command) {
    case ConsoleCommand::ShowAgreement:
      host.ShowAgreementToRead();
      return 0;
    case ConsoleCommand::List:
      return ListGames(host);
    case ConsoleCommand::ListAbbreviations:
      ShowInformation(host, "Games Supported", config.SupportedGamesText());
      return 0;
    case ConsoleCommand::AddGame:
      return AddGame(options, host);
    case ConsoleCommand::Remove:
      return RemoveGame(options.removeValue, host);
    case ConsoleCommand::Hold:
      return ChangeHolds(options.holdValue, true, host);
    case ConsoleCommand::Release:
      return ChangeHolds(options.releaseValue, false, host);
    case ConsoleCommand::Rollback:
      return RollBack(options.rollbackValue, host);
    case ConsoleCommand::Update:
      return host.RunUpdate();
    case ConsoleCommand::Check:
      return CheckForUpdates(host);
    case ConsoleCommand::None:
      return 0;
  }
  return 0;
}
