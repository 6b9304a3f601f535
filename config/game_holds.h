// The modules the user holds back from updates ("rvhold.htm", beside the game
// list): per game entry (abbreviation and directory, so that removing or
// reordering entries never moves a hold to another game) the module kinds
// that an update leaves as they are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char kGameHoldsFileName[] = "rvhold.htm";

struct GameHold {
  std::string kind;  // a module kind's word: "client", "agent", "server"
  std::string abbreviation;
  std::string path;  // as the game list stores it
};

class GameHolds {
 public:
  // `windows`: entries follow the Windows rules for names (see SameGameEntry).
  explicit GameHolds(bool windows = false) : windows_(windows) {}

  // Reads the file; a missing file holds nothing. False with a text when it
  // is there but cannot be read, or is larger than any real list would be:
  // then nothing is known to be held, and nothing may be changed.
  bool Load(const std::string& fileName, std::string& errorText);
  // Writes the file through a scratch file renamed into place; a new file is
  // private to its owner, an existing one keeps its permission bits.
  bool Save(const std::string& fileName, std::string& errorText) const;

  // Whether the entry holds the kind. Entries compare as the game list's do
  // (letter case ignored on Windows, the trailing separator optional).
  bool Holds(const std::string& abbreviation, const std::string& path, const std::string& kind) const;
  // True when something changed.
  bool Hold(const std::string& abbreviation, const std::string& path, const std::string& kind);
  bool Release(const std::string& abbreviation, const std::string& path, const std::string& kind);

  std::vector<GameHold> holds;
  // Lines that are no hold this build reads, written back unchanged.
  std::vector<std::string> keptLines;

 private:
  bool windows_;
};

// Whether two entries' keys are the same entry: on Windows names ignore letter
// case; a directory's trailing separator is optional.
bool SameGameEntry(const std::string& abbreviationA, const std::string& pathA,
                   const std::string& abbreviationB, const std::string& pathB, bool windows);

// Loads kGameHoldsFileName from the working directory for a run or a check:
// UpdateResult::Ok, or ConfigUnreadable with the text when it cannot be read
// (an update must not go on without knowing what it has to leave).
int32_t LoadGameHolds(GameHolds& holds, std::string& errorText);
