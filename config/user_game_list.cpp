// Reader and writer of the user's game list "rvuser.htm", the duplicate test
// and the listing of the configured games.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "base/file_replace.h"
#include "base/line_pattern.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "base/utf16_text.h"
#include "config/game_holds.h"
#include "config/global_config.h"
#include "config/module_reading.h"
#include "config/update_plan.h"

namespace {
const LinePattern& GameLinePattern() {
  static const LinePattern pattern("<p> game ([^ ]+) ([^\n]+)");
  return pattern;
}

const LinePattern& ProxyLinePattern() {
  static const LinePattern pattern("<p> proxy ([^ ]+)");
  return pattern;
}

// The abbreviation and directory of a game line, the directory without
// trailing white space and ending with the separator.
bool ParseGameLine(const std::string& line, char separator, std::string& abbreviation,
                   std::string& directory) {
  std::vector<std::string> fields;
  if (!GameLinePattern().Search(line, fields)) return false;
  abbreviation = fields[0];
  directory = WithTrailingSeparator(StripTrailingSpace(fields[1]), separator);
  return true;
}
}  // namespace

bool GlobalConfig::ReadUsableGameLine(const std::string& line, std::string& abbreviation,
                                      std::string& directory) const {
  if (!ParseGameLine(line, PathSeparator(), abbreviation, directory)) return false;
  const SupportedGame* game = FindGame(abbreviation);
  return game && game->SupportsPlatform(platformLetter);
}

bool GlobalConfig::LoadUserGameList(const std::string& fileName) {
  userGameListError.clear();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(fileName), ec))) return false;
  std::vector<std::string> lines;
  // There but not readable (a directory, no permission, a read error): the
  // list is unknown, not empty. Saving what is in memory now would replace
  // every entry the file holds, so saving waits until it can be read.
  if (!IsExistingFile(fileName) || !ReadTextLines(fileName, lines)) {
    userGameListError = "ERROR:  The game list \"" + fileName +
                        "\" cannot be read.  It is left unchanged; check its permissions.";
    return false;
  }

  auto keep = [this](const std::string& line) {
    if (std::find(keptUserLines.begin(), keptUserLines.end(), line) == keptUserLines.end())
      keptUserLines.push_back(line);
  };
  std::vector<std::string> fields;
  for (const std::string& line : lines) {
    std::string abbreviation, directory;
    if (ReadUsableGameLine(line, abbreviation, directory)) {
      // A line kept from an earlier read is now an entry of its own.
      keptUserLines.erase(std::remove(keptUserLines.begin(), keptUserLines.end(), line), keptUserLines.end());
      AddConfiguredGame(std::make_unique<ConfiguredGame>(abbreviation, directory));
    } else {
      // A game line not usable with the configuration as loaded (it may be
      // missing or older than the user's file) is kept for the next save; so
      // is a damaged line (a zero byte where "game" should be, say), which
      // may be an entry the user still wants: written back as it is.
      const bool gameLine = ParseGameLine(line, PathSeparator(), abbreviation, directory);
      if (!gameLine && ProxyLinePattern().Search(line, fields))
        proxy = fields[0];
      else if (gameLine || line.find('\0') != std::string::npos)
        keep(line);
    }
  }
  return true;
}

std::vector<ConfiguredGame*> GlobalConfig::AdoptKeptGameLines() {
  std::vector<ConfiguredGame*> adopted;
  std::vector<std::string> stillKept;
  for (const std::string& line : keptUserLines) {
    std::string abbreviation, directory;
    if (!ReadUsableGameLine(line, abbreviation, directory)) {
      stillKept.push_back(line);
    } else if (!IsConfigured(abbreviation, directory)) {
      AddConfiguredGame(std::make_unique<ConfiguredGame>(abbreviation, directory));
      adopted.push_back(configuredGames.back().get());
    }
  }
  keptUserLines = std::move(stillKept);
  return adopted;
}

bool GlobalConfig::SaveUserGameList(const std::string& fileName, std::string& errorText) {
  errorText.clear();
  if (!userGameListError.empty()) {
    errorText = userGameListError;
    return false;
  }
  const std::string lineEnd = IsWindows() ? "\r\n" : "\n";
  std::string content;
  for (const auto& game : configuredGames)
    content += "<p> game " + game->abbreviation + " " + game->path + lineEnd;

  std::vector<std::string> stillKept;
  for (const std::string& line : keptUserLines) {
    std::string abbreviation, directory;
    // A kept line that the list now holds as an entry is written once, as
    // that entry; it is not kept any longer, so removing the entry removes it.
    if (ParseGameLine(line, PathSeparator(), abbreviation, directory) &&
        IsConfigured(abbreviation, directory))
      continue;
    content += line + lineEnd;
    stillKept.push_back(line);
  }
  if (!proxy.empty()) content += "<p> proxy " + proxy + lineEnd;

  std::string reason;
  if (!ReplaceFileContent(fileName, content, reason)) {
    errorText = "ERROR:  Cannot save the game list to \"" + fileName + "\" (" + reason +
                ").  The previous list is unchanged.";
    return false;
  }
  keptUserLines = std::move(stillKept);
  return true;
}

bool GlobalConfig::CanStoreGamePath(const std::string& path) {
  return path.find_first_of("\r\n") == std::string::npos;
}

bool GlobalConfig::IsConfigured(const std::string& abbreviation, const std::string& path) const {
  if (path.empty()) return false;
  const char separator = PathSeparator();
  // Windows paths and names ignore letter case; other systems' do not.
  const bool windows = IsWindows();
  auto key = [windows](const std::string& text) { return windows ? UpperCase(text) : text; };
  const std::string wantedAbbreviation = key(abbreviation);
  const std::string wantedPath = key(WithTrailingSeparator(path, separator));
  for (const auto& game : configuredGames)
    if (key(game->abbreviation) == wantedAbbreviation &&
        key(WithTrailingSeparator(game->path, separator)) == wantedPath)
      return true;
  return false;
}

std::string GlobalConfig::ConfiguredGamesText(const GameHolds* holds) {
  if (configuredGames.empty())
    return "No games currently configured.  Please use the -ag and -ap command-line options to "
           "add a game.\n";
  std::string text = "Currently Configured Games\n-------------------------------------\n";
  int number = 0;
  ReadInstalledVersionsOf(*this, configuredGames);
  for (const auto& game : configuredGames) {
    char numberText[16];
    std::snprintf(numberText, sizeof numberText, "#%03d:  ", ++number);
    text += numberText + game->abbreviation + "\t\"" + game->path + "\"\t" + game->ClientVersionText() +
            "  " + game->ServerVersionText();
    const std::string held = holds ? HeldKindsText(PlanOf(*this, *game, *holds)) : std::string();
    text += (held.empty() ? "" : "  held: " + held) + "\n";
  }
  return text;
}
