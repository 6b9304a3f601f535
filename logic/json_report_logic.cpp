/*
 * Turns the results of the list, rollback, check and update commands into JSON text; the functions
 * return the string and print nothing. Module versions are kept in the configured games themselves
 * and are replaced when the files are read again, so order matters: InstalledVersionsNow has to
 * run before an update, and its result goes to UpdateJson, which reads the files afresh and
 * compares. Object keys come out sorted by name, whatever order the code sets them in.
 */
#include "logic/json_report_logic.h"

#include <nlohmann/json.hpp>

#include "config/game_holds.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_reading.h"
#include "config/update_plan.h"
#include "config/written_modules.h"
#include "logic/console_logic.h"
#include "logic/update_message_logic.h"

using nlohmann::json;

namespace {

// A version, or null for a file that is missing or no valid module.
json Version(int32_t version) { return version > 0 ? json(version) : json(nullptr); }

// Installed versions by module file ("rvcl", "rvcls", "rvag", "rvags", "rvsv").
json InstalledOf(const ModuleVersion& versions) {
  json installed = json::object();
  for (const ModuleFile& file : kModuleFiles) installed[file.name] = Version(versions.*(file.version));
  return installed;
}

// The kinds the plan holds, as words.
json HeldOf(const GamePlan& plan) {
  // Made an array at once, so that a game holding nothing shows [] and not null.
  json held = json::array();
  for (const ModuleKind& kind : kModuleKinds)
    if (plan.KindHeld(kind)) held.push_back(kind.word);
  return held;
}

// Every configured game as listed, positions from 1; versions read afresh.
json Games(const GlobalConfig& config, const GameHolds& holds, const WrittenModules* written = nullptr) {
  // Has to come before the loop, as InstalledOf only copies the version fields this call fills in.
  ReadInstalledVersionsOf(config, config.configuredGames, written);
  json games = json::array();
  int32_t position = 0;
  for (const auto& game : config.configuredGames)
    games.push_back({{"index", ++position},
                     {"abbreviation", game->abbreviation},
                     {"path", game->path},
                     {"installed", InstalledOf(*game)},
                     {"held", HeldOf(PlanOf(config, *game, holds))}});
  return games;
}

std::string Text(const json& document) {
  // Invalid UTF-8 (a path in another encoding) is replaced, never thrown on.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The digest counts as well as the version, so a file replaced by another with the same version
// number is still reported as changed.
bool Changed(const ModuleVersion& before, const ModuleVersion& after, const ModuleFile& file) {
  return before.*(file.version) != after.*(file.version) || before.*(file.digest) != after.*(file.digest);
}

}  // namespace

std::string GameListJson(const GlobalConfig& config, const GameHolds& holds) {
  return Text({{"command", "list"}, {"games", Games(config, holds)}});
}

std::string SupportedGamesJson(const GlobalConfig& config) {
  json games = json::array();
  for (const auto& game : config.supportedGames)
    if (game->SupportsPlatform(config.platformLetter))
      games.push_back({{"abbreviation", game->abbreviation}, {"name", game->displayName}});
  return Text({{"command", "list-abbreviations"}, {"supportedGames", games}});
}

std::string RollbackJson(const RollbackReport& report) {
  // Indexed by the value of RollbackReport::Outcome, so the words must keep the order of the
  // enumerators: kNotRolledBack is 2 and gives "not rolled back". A new enumerator needs its word
  // at the same place.
  static const char* const kOutcomes[] = {"rolled back", "no previous set", "not rolled back",
                                          "invalid index"};
  json document = {{"command", "rollback"},
                   {"entry", report.entry},
                   {"outcome", kOutcomes[static_cast<int>(report.outcome)]},
                   {"files", report.files},
                   {"text", report.text},
                   {"status", report.status}};
  // RollBack fills in the abbreviation and path only once the number has named an entry; for an
  // invalid index both keys are left out.
  if (!report.abbreviation.empty()) {
    document["abbreviation"] = report.abbreviation;
    document["path"] = report.path;
  }
  return Text(document);
}

std::string CheckJson(const GlobalConfig& config, const UpdateCheck& check, int status) {
  json document = {{"command", "check"}, {"result", check.result}, {"status", status}};
  // A failed check ends here, so a reader must look for "error" before expecting "updatesWaiting",
  // "program" or "games".
  if (check.Failed()) {
    document["error"] = check.errorText;
    return Text(document);
  }
  document["updatesWaiting"] = check.SomethingWaits();
  document["program"] = {{"installed", check.ownVersion},
                         {"newest", Version(check.publishedVersion)},
                         {"newer", check.newerProgram}};
  json games = json::array();
  for (const GameCheck& game : check.games) {
    json changes = json::array();
    json held = json::array();
    // A held kind that would change is listed too, marked: it waits only
    // for its release.
    for (const KindCheck& kind : game.kinds) {
      if (kind.needsUpdate || kind.heldBack)
        changes.push_back({{"module", kind.kind},
                           {"installed", Version(kind.installed)},
                           {"newest", Version(kind.newest)},
                           {"held", kind.heldBack}});
      // Lists every held kind, including one with nothing newer, which therefore has no entry in
      // "changes".
      if (kind.held) held.push_back(kind.kind);
    }
    json entry = {{"index", game.index}, {"abbreviation", game.abbreviation}, {"path", game.path}};
    entry["held"] = held;
    // The index counts from 1. With two games configured, index 3 gives null, and the entry goes
    // out without "installed".
    const ConfiguredGame* configured = static_cast<size_t>(game.index) <= config.configuredGames.size()
                                           ? config.configuredGames[game.index - 1].get()
                                           : nullptr;
    if (configured) entry["installed"] = InstalledOf(*configured);
    entry["changes"] = changes;
    games.push_back(entry);
  }
  document["games"] = games;
  return Text(document);
}

std::vector<VersionsBefore> InstalledVersionsNow(const GlobalConfig& config) {
  ReadInstalledVersionsOf(config, config.configuredGames);
  std::vector<VersionsBefore> before;
  // Stored under the game's own index, not its position, as that is what UpdateJson matches on.
  for (const auto& game : config.configuredGames) before.push_back({game->index, *game});
  return before;
}

std::string UpdateJson(const GlobalConfig& config, const WrittenModules& written, int32_t result,
                       const std::string& text, int status, const std::vector<VersionsBefore>& before,
                       const std::vector<SkippedGame>& skipped, const GameHolds& holds,
                       const std::vector<HeldGame>& held, const std::vector<RestartGame>& restart) {
  json document = {{"command", "update"}, {"result", result}, {"status", status}, {"text", text}};
  const bool failed = result != UpdateResult::Ok && result != UpdateResult::NothingToUpdate &&
                      result != UpdateResult::RestartNeeded;
  if (failed) document["error"] = text;
  // Reads the versions after the run into the configured games; the comparison with `before`
  // further down depends on it.
  json games = Games(config, holds, &written);
  // The outcome of each game the run went past, by position.
  std::vector<std::string> wentPast(games.size());
  // Games adds one element per configured game in the same order, so i names the same game in both
  // lists.
  for (size_t i = 0; i < games.size() && i < config.configuredGames.size(); ++i) {
    for (const SkippedGame& game : skipped) {
      if (game.index != config.configuredGames[i]->index) continue;
      wentPast[i] = game.Outcome();
      // The outcome word serves as a key here, holding the details, and again below as the value
      // of "outcome".
      games[i][wentPast[i]] = {{"result", game.result}, {"text", game.text}};
    }
    for (const HeldGame& game : held)
      if (game.index == config.configuredGames[i]->index) games[i]["outcome"] = "held";
    for (const RestartGame& game : restart) {
      if (game.index != config.configuredGames[i]->index) continue;
      json processes = json::array();
      for (const FileUser& user : game.users) processes.push_back({{"pid", user.pid}, {"name", user.name}});
      // Replaces a "held" set just above, so a game in both lists shows "restart needed".
      games[i]["outcome"] = "restart needed";
      games[i]["processes"] = processes;
    }
  }
  json installed = json::array();
  for (size_t i = 0; i < config.configuredGames.size(); ++i) {
    const ConfiguredGame& game = *config.configuredGames[i];
    // A game without an entry in `before` is compared with a default ModuleVersion.
    ModuleVersion previous;
    for (const VersionsBefore& entry : before)
      if (entry.index == game.index) previous = entry.versions;
    // Decides between "updated" and "up to date", but only for a game with no outcome from the
    // lists above.
    bool changed = false;
    for (const ModuleFile& file : kModuleFiles) {
      if (!Changed(previous, game, file)) continue;
      changed = true;
      // i + 1 equals the "index" that Games gave this game, so the two lists can be matched. A
      // file going from 1200 to 1210 shows both numbers; one that was missing before shows null as
      // "previous".
      installed.push_back({{"index", static_cast<int>(i) + 1},
                           {"abbreviation", game.abbreviation},
                           {"path", game.path},
                           {"file", file.name},
                           {"previous", Version(previous.*(file.version))},
                           {"version", Version(game.*(file.version))}});
    }
    // Each game's own outcome, where the run got to its end (a run that
    // failed cannot tell what the games after the failure would have had).
    if (i < games.size() && RunWentThrough(result) && !games[i].contains("outcome"))
      games[i]["outcome"] = !wentPast[i].empty() ? wentPast[i] : changed ? "updated" : "up to date";
  }
  // Written for a failed run too, so it shows what had changed before the failure.
  document["installed"] = installed;
  document["games"] = games;
  return Text(document);
}
