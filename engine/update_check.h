// What an update would change, found without changing it: the newest
// program build and, per configured game and module kind, the installed and
// the newest version. Plain data, shown as text or as a document by the
// program's hosts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/update_result.h"

struct KindCheck {
  std::string kind;          // "client", "agent", "server"
  int32_t installed = -1;    // the kind's own module file; -1 when not installed
  int32_t newest = -1;       // published for this build; -1 when none is
  bool needsUpdate = false;  // an update would install this kind (server copies included)
  bool held = false;         // the user holds the kind: an update leaves it as it is
  bool heldBack = false;     // held, and it would be installed but for that
};

struct GameCheck {
  int32_t index = -1;  // position in the game list, from 1
  std::string abbreviation;
  std::string path;
  std::vector<KindCheck> kinds;  // client, agent, server
  bool NeedsUpdate() const;
  // Nothing would be installed, but held kinds would change: "held".
  bool OnlyHeldWait() const;
};

struct UpdateCheck {
  // UpdateResult::Ok when the check could tell; else the failure and its text.
  int32_t result = UpdateResult::Ok;
  std::string errorText;
  int ownVersion = 0;
  int32_t publishedVersion = 0;  // newest program build published (0: none)
  bool newerProgram = false;
  std::vector<GameCheck> games;  // every configured game, in list order

  bool Failed() const { return result != UpdateResult::Ok; }
  // Whether an update would do anything: a newer program or a module.
  bool SomethingWaits() const;
};
