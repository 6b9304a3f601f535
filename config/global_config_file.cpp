// Loader of the global configuration file "rvgame.htm" and the listings and
// tests that read what it gave.
#include <algorithm>
#include <charconv>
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

enum LineKind {
  kSetupVersion,
  kSetupDigests,
  kConsoleSetupDigests,
  kAgreementDigest,
  kGame,
  kGamePlatforms,
  kSecuritySignedAt
};

// Tried in this order, then the install hint (MatchHintLine); the first that
// matches decides the line. "rvsetup_cli_md5" names the digests of the
// console-only build; readers that know only "rvsetup_md5" skip it, since
// their marker must be followed by a blank.
const LinePattern& PatternFor(LineKind kind) {
  static const LinePattern patterns[] = {
      LinePattern("<p> rvsetup_ver ([^ \n]+) ([^\n]+)"),
      LinePattern("<p> rvsetup_md5 ([^ \n]+) ([^\n]+)"),
      LinePattern("<p> rvsetup_cli_md5 ([^ \n]+) ([^\n]+)"),
      LinePattern("<p> eula_md5 ([^ \n]+)"),
      LinePattern("<p> game ([^ ]+) \"([^\n\"]+)\""),
      LinePattern("<p> game_os ([^ ]+) ([^\n]*)"),
      LinePattern("<p> rvsecsv_signed ([^ ]+) ([0-9]+)"),
  };
  return patterns[kind];
}

// Appends the blank-separated digests of a setup-digest line, upper-cased,
// each once.
void AddDigests(const std::string& field, std::vector<std::string>& list,
                std::unordered_set<std::string>& seen) {
  for (const std::string& piece : SplitAtBlanks(field)) {
    const std::string digest = StripTrailingSpace(UpperCase(piece));
    // An empty entry would accept a download whose digest is unknown.
    if (digest.empty()) continue;
    if (seen.insert(digest).second) list.push_back(digest);
  }
}

// What one file says, read apart from the configuration so that a file that
// fails leaves everything as it was and one that loads replaces all of it.
struct LoadedFile {
  std::vector<std::unique_ptr<SupportedGame>> games;
  int32_t latestSetupVersion = 0;
  std::vector<std::string> setupDigests;
  std::vector<std::string> consoleSetupDigests;
};

LoadedFile ReadLines(const std::vector<std::string>& lines, PlatformLetter platformLetter) {
  LoadedFile loaded;
  // Look-ups by hash, so that loading stays in proportion to the file's size
  // however many games, platform letters or digests it names. Abbreviations
  // are unique in the list (a second game line for one is dropped).
  std::unordered_map<std::string, SupportedGame*> games;
  auto findGame = [&games](const std::string& abbreviation) -> SupportedGame* {
    const auto it = games.find(abbreviation);
    return it == games.end() ? nullptr : it->second;
  };
  std::unordered_set<std::string> digests, consoleDigests;
  std::unordered_map<SupportedGame*, std::unordered_set<std::string>> letters;
  const std::string ownLetter(1, platformLetter);

  std::vector<std::string> f;
  for (const std::string& line : lines) {
    if (PatternFor(kSetupVersion).Search(line, f)) {
      if (UpperCase(f[0]) == ownLetter) loaded.latestSetupVersion = LeadingNumber(f[1]);
    } else if (PatternFor(kSetupDigests).Search(line, f)) {
      if (UpperCase(f[0]) == ownLetter) AddDigests(f[1], loaded.setupDigests, digests);
    } else if (PatternFor(kConsoleSetupDigests).Search(line, f)) {
      if (UpperCase(f[0]) == ownLetter) AddDigests(f[1], loaded.consoleSetupDigests, consoleDigests);
    } else if (PatternFor(kAgreementDigest).Search(line, f)) {
      // The agreement's digest is published, but nothing here uses it.
    } else if (PatternFor(kGame).Search(line, f)) {
      // The abbreviation becomes part of directory names and server paths.
      if (!IsSafeDirectoryName(f[0])) continue;
      if (!findGame(f[0])) {
        loaded.games.push_back(std::make_unique<SupportedGame>(f[0], f[1], IconIndexFor(f[0])));
        games.emplace(f[0], loaded.games.back().get());
      }
    } else if (PatternFor(kGamePlatforms).Search(line, f)) {
      SupportedGame* game = findGame(f[0]);
      if (!game) continue;
      auto& known = letters[game];
      for (const std::string& piece : SplitAtBlanks(UpperCase(f[1]))) {
        const std::string letter = UpperCase(piece);
        if (known.insert(letter).second) game->osLetters.push_back(letter);
      }
    } else if (PatternFor(kSecuritySignedAt).Search(line, f)) {
      // When the publisher signed the game's security information: a floor
      // for the first copy this program takes. Other readers skip the line.
      SupportedGame* game = findGame(f[0]);
      int64_t signedAt = 0;
      const auto parsed = std::from_chars(f[1].data(), f[1].data() + f[1].size(), signedAt);
      if (game && parsed.ec == std::errc() && parsed.ptr == f[1].data() + f[1].size())
        game->securitySignedAt = std::max(game->securitySignedAt, signedAt);
    } else if (MatchHintLine(line, f)) {
      const std::string platform = UpperCase(f[0]);
      InstallHint hint;
      hint.platformLetter = platform.empty() ? 0 : platform[0];
      hint.expression = f[2];
      if (SupportedGame* game = findGame(f[1])) game->AddHint(hint);
    }
  }

  std::stable_sort(loaded.games.begin(), loaded.games.end(),
                   [](const std::unique_ptr<SupportedGame>& a, const std::unique_ptr<SupportedGame>& b) {
                     return a->displayName < b->displayName;
                   });
  return loaded;
}
}  // namespace

int32_t GlobalConfig::Load(const std::string& fileName, std::string& errorText) {
  errorText.clear();
  if (!IsExistingFile(fileName)) {
    errorText = "Global config file does not exist.";
    return UpdateResult::ConfigUnreadable;
  }
  std::vector<std::string> lines;
  // A file that is there but cannot be read is not an empty configuration:
  // what an earlier load gave stays, and the caller hears why.
  if (!ReadTextLines(fileName, lines)) {
    errorText = "Global config file cannot be read.";
    return UpdateResult::ConfigUnreadable;
  }
  if (lines.empty()) {
    errorText = "Global config has no lines in it.";
    return UpdateResult::ConfigUnreadable;
  }
  static const LinePattern header(kHeader);
  if (!header.Search(lines.front())) {
    errorText = "First line is \"" + lines.front() + "\".";
    return UpdateResult::ConfigCorrupted;
  }

  // Each load replaces what the one before gave (a build digest, game or
  // hint the new file no longer names is gone), except the newest module
  // sets, which come from each game's security information, not from here.
  LoadedFile loaded = ReadLines(lines, platformLetter);
  for (auto& game : loaded.games)
    if (SupportedGame* earlier = FindGame(game->abbreviation))
      game->latestModules = std::move(earlier->latestModules);
  supportedGames = std::move(loaded.games);
  latestSetupVersion = loaded.latestSetupVersion;
  acceptedSetupDigests = std::move(loaded.setupDigests);
  consoleSetupDigests = std::move(loaded.consoleSetupDigests);
  return UpdateResult::Ok;
}

std::string GlobalConfig::SupportedGamesText() const {
  std::string text = "Currently Supported Games\n-------------------------------------\n";
  for (const auto& game : supportedGames)
    if (game->SupportsPlatform(platformLetter))
      text += game->abbreviation + "\t\"" + game->displayName + "\"\n";
  return text;
}

bool GlobalConfig::AcceptsSetupDigest(const std::string& digest, SetupKind kind) const {
  // Exact comparison: a wildcard in either text must never widen the match.
  if (digest.empty()) return false;
  auto listed = [&digest](const std::vector<std::string>& list) {
    return std::find(list.begin(), list.end(), digest) != list.end();
  };
  // The console-only build takes only digests published as its own. The
  // window program takes the general ones except those published as the
  // console-only build's, which its publisher may also list there for
  // console-only programs that read only the general lines.
  if (kind == SetupKind::kConsoleOnly) return listed(consoleSetupDigests);
  return listed(acceptedSetupDigests) && !listed(consoleSetupDigests);
}
