// Loader of the global configuration file "rvgame.htm" and the listings and
// tests that read what it gave.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/line_pattern.h"
#include "base/safe_name.h"
#include "base/text_lines.h"
#include "base/text_util.h"
#include "base/update_result.h"
#include "config/global_config.h"
#include "config/hint_line.h"

namespace {
const char kHeader[] = "# Latest versions of rvsetup";

struct IconEntry {
  const char* abbreviation;
  int32_t icon;
};
// Positions of the game icons in the main window's image list.
const IconEntry kIcons[] = {
    {"bf2", 1},   {"bfv", 2},  {"bf2142", 3}, {"fearpm", 4}, {"cod4", 5},   {"heroes", 6},
    {"waw", 7},   {"apb", 8},  {"bc2", 9},    {"bf3", 10},   {"bfp4f", 11}, {"blr", 12},
    {"grfs", 13}, {"hos", 14}, {"moh", 15},   {"twz", 16},   {"ac3", 17},   {"ac4", 18},
    {"bf4", 19},  {"pg", 20},  {"wf", 21},    {"brapb", 22}, {"gro", 23},   {"fc3", 24},
};

int32_t IconIndexFor(const std::string& abbreviation) {
  for (const IconEntry& entry : kIcons)
    if (abbreviation == entry.abbreviation) return entry.icon;
  return 0;
}

enum LineKind { kSetupVersion, kSetupDigests, kAgreementDigest, kGame, kGamePlatforms };

// Tried in this order, then the install hint (MatchHintLine); the first that
// matches decides the line.
const LinePattern& PatternFor(LineKind kind) {
  static const LinePattern patterns[] = {
      LinePattern("<p> rvsetup_ver ([^ \n]+) ([^\n]+)"),
      LinePattern("<p> rvsetup_md5 ([^ \n]+) ([^\n]+)"),
      LinePattern("<p> eula_md5 ([^ \n]+)"),
      LinePattern("<p> game ([^ ]+) \"([^\n\"]+)\""),
      LinePattern("<p> game_os ([^ ]+) ([^\n]*)"),
  };
  return patterns[kind];
}
}  // namespace

int32_t GlobalConfig::Load(const std::string& fileName, std::string& errorText) {
  errorText.clear();
  if (!IsExistingFile(fileName)) {
    errorText = "Global config file does not exist.";
    return UpdateResult::ConfigUnreadable;
  }
  std::vector<std::string> lines;
  if (!ReadTextLines(fileName, lines)) return UpdateResult::Ok;
  if (lines.empty()) {
    errorText = "Global config has no lines in it.";
    return UpdateResult::ConfigUnreadable;
  }
  static const LinePattern header(kHeader);
  if (!header.Search(lines.front())) {
    errorText = "First line is \"" + lines.front() + "\".";
    return UpdateResult::ConfigCorrupted;
  }

  // Look-ups by hash, so that loading stays in proportion to the file's size
  // however many games, platform letters or digests it names. Abbreviations
  // are unique in the list (a second game line for one is dropped).
  std::unordered_map<std::string, SupportedGame*> games;
  for (const auto& game : supportedGames) games.emplace(game->abbreviation, game.get());
  auto findGame = [&games](const std::string& abbreviation) -> SupportedGame* {
    const auto it = games.find(abbreviation);
    return it == games.end() ? nullptr : it->second;
  };
  std::unordered_set<std::string> digests(acceptedSetupDigests.begin(), acceptedSetupDigests.end());
  std::unordered_map<SupportedGame*, std::unordered_set<std::string>> letters;

  std::vector<std::string> f;
  for (const std::string& line : lines) {
    if (PatternFor(kSetupVersion).Search(line, f)) {
      if (UpperCase(f[0]) == std::string(1, platformLetter)) latestSetupVersion = LeadingNumber(f[1]);
    } else if (PatternFor(kSetupDigests).Search(line, f)) {
      if (UpperCase(f[0]) != std::string(1, platformLetter)) continue;
      for (const std::string& piece : SplitAtBlanks(f[1])) {
        const std::string digest = StripTrailingSpace(UpperCase(piece));
        // An empty entry would accept a download whose digest is unknown.
        if (digest.empty()) continue;
        if (digests.insert(digest).second) acceptedSetupDigests.push_back(digest);
      }
    } else if (PatternFor(kAgreementDigest).Search(line, f)) {
      agreementDigest = f[0];
    } else if (PatternFor(kGame).Search(line, f)) {
      // The abbreviation becomes part of directory names and server paths.
      if (!IsSafeDirectoryName(f[0])) continue;
      if (!findGame(f[0])) {
        supportedGames.push_back(std::make_unique<SupportedGame>(f[0], f[1], IconIndexFor(f[0])));
        games.emplace(f[0], supportedGames.back().get());
      }
    } else if (PatternFor(kGamePlatforms).Search(line, f)) {
      SupportedGame* game = findGame(f[0]);
      if (!game) continue;
      auto [known, fresh] = letters.try_emplace(game);
      if (fresh) known->second.insert(game->osLetters.begin(), game->osLetters.end());
      for (const std::string& piece : SplitAtBlanks(UpperCase(f[1]))) {
        const std::string letter = UpperCase(piece);
        if (known->second.insert(letter).second) game->osLetters.push_back(letter);
      }
    } else if (MatchHintLine(line, f)) {
      const std::string platform = UpperCase(f[0]);
      InstallHint hint;
      hint.platformLetter = platform.empty() ? 0 : platform[0];
      hint.expression = f[2];
      if (SupportedGame* game = findGame(f[1])) game->AddHint(hint);
    }
  }

  std::stable_sort(supportedGames.begin(), supportedGames.end(),
                   [](const std::unique_ptr<SupportedGame>& a, const std::unique_ptr<SupportedGame>& b) {
                     return a->displayName < b->displayName;
                   });
  return UpdateResult::Ok;
}

std::string GlobalConfig::SupportedGamesText() const {
  std::string text = "Currently Supported Games\n-------------------------------------\n";
  for (const auto& game : supportedGames)
    if (game->SupportsPlatform(platformLetter))
      text += game->abbreviation + "\t\"" + game->displayName + "\"\n";
  return text;
}

bool GlobalConfig::AcceptsSetupDigest(const std::string& digest) const {
  // Exact comparison: a wildcard in either text must never widen the match.
  if (digest.empty()) return false;
  return std::find(acceptedSetupDigests.begin(), acceptedSetupDigests.end(), digest) !=
         acceptedSetupDigests.end();
}
