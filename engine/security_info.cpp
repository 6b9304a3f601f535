// The security-information file "rvsecsv.htm" of each configured game: the
// newest module versions per platform with the digests their files must have.
#include <memory>
#include <vector>

#include "base/line_pattern.h"
#include "base/scratch_file.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "base/timing.h"
#include "config/global_config.h"
#include "config/module_kind.h"
#include "config/module_names.h"
#include "engine/module_patch.h"
#include "engine/updater.h"

namespace {

// The digest class "[0-9a-fA-f]" is kept as published: with letter case
// ignored it also admits "[", "\", "]", "^", "_" and "`". Such digests are
// stored and then simply never match a computed one.
const char kModuleLine[] =
    "<p> F ([a-zA-Z]) ([a-zA-Z]) ([0-9]+) ([0-9a-zA-Z]+) ([0-9a-fA-f]{32}) ([0-9a-fA-f]{32})";

bool IsModuleKind(const std::string& kind) { return kind.size() == 1 && FindModuleKind(kind[0]); }

}  // namespace

bool RVGameUpdater::ReadSecurityInformation(const GlobalConfig& config, const std::string& abbreviation,
                                            const std::string& path) {
  if (!IsExistingFile(path)) return false;
  std::vector<std::string> lines;
  if (!ReadTextLines(path, lines)) return true;
  static const LinePattern pattern(kModuleLine);
  SupportedGame* game = config.FindGame(abbreviation);
  std::vector<std::string> fields;
  std::vector<std::pair<PlatformLetter, ModulePatch>> patches;
  for (const std::string& line : lines) {
    PlatformLetter letter = 0;
    ModulePatch patch;
    if (game && ReadPatchLine(line, letter, patch)) patches.emplace_back(letter, patch);
    if (!game || !pattern.Search(line, fields) || fields.size() != 6) continue;
    // Only the upper-case kind letters name a module; others match but store nothing.
    if (!IsModuleKind(fields[0])) continue;
    // The fourth field, a number, is published but not used.
    game->SetLatestModule(fields[1][0], fields[0][0], LeadingNumber(fields[2]), fields[4], fields[5]);
  }
  // The patches listed are this file's alone, each with the set of its
  // platform wherever in the file that set's lines are.
  if (game) {
    for (const auto& set : game->latestModules) set->patches.clear();
    for (const auto& [letter, patch] : patches)
      if (LatestModuleSet* set = game->FindLatestModules(letter)) set->patches.push_back(patch);
  }
  return true;
}

int32_t RVGameUpdater::FetchSecurityInformation(const ProgressCallback& callback, std::string& errorText) {
  GlobalConfig& config = Config();
  if (config.securityInfoFetched) return UpdateResult::Ok;

  std::vector<std::string> abbreviations;
  for (const auto& game : config.configuredGames) {
    bool seen = false;
    for (const std::string& known : abbreviations) seen = seen || known == game->abbreviation;
    if (!seen) abbreviations.push_back(game->abbreviation);
  }
  const float step = abbreviations.empty() ? 0.0f : 10.0f / static_cast<float>(abbreviations.size());

  for (const std::string& abbreviation : abbreviations) {
    // Removed by its owner whatever happens below.
    std::unique_ptr<ScratchFile> file = CreateTemporaryFile();
    if (!file) {
      errorText = kTransferFailedText;
      return UpdateResult::TransferFailed;
    }
    file->Close();
    const std::string path = file->path();
    const std::string serverPath = SecurityInfoServerPath(abbreviation);
    const std::vector<std::string> urls = BuildSecurityUrlList(serverPath);
    AddProgress(step);
    // The signed global configuration may say when the publisher signed the
    // game's file: no copy signed before that is taken, even the first one.
    const SupportedGame* game = config.FindGame(abbreviation);
    const int64_t signedAtLeast = game ? game->securitySignedAt : 0;
    const int32_t result = DownloadSignedText(serverPath, urls, path, callback, errorText, signedAtLeast);
    if (result != UpdateResult::Ok) return result;
    ReadSecurityInformation(config, abbreviation, path);
    file.reset();
    const int32_t check = WaitThenCheck(GetTiming().securityFilePause, callback, errorText);
    if (check != UpdateResult::Ok) return check;
  }
  config.securityInfoFetched = true;
  return UpdateResult::Ok;
}
