/*
 * Turns the result of an update check into a report text and a status number. Both functions test
 * for failure first and then for waiting updates, so text and status agree for the same check.
 */
#include "logic/check_logic.h"

#include "logic/startup_logic.h"

const char* const kCheckCaption = "Update Check";
const char* const kCheckFailedCaption = "Update Check Failed";

namespace {

// Zero and negative versions both read "none"; 12 reads "12".
std::string VersionText(int32_t version) { return version > 0 ? std::to_string(version) : "none"; }

}  // namespace

std::string CheckReportText(const UpdateCheck& check) {
  if (check.Failed())
    return "ERROR:  The check could not tell whether updates are waiting (result " +
           std::to_string(check.result) + "): " + check.errorText;
  // Held modules that would change are named, but wait only for a release.
  std::string held;
  for (const GameCheck& game : check.games)
    for (const KindCheck& kind : game.kinds)
      if (kind.heldBack)
        held += "  " + game.abbreviation + " " + game.path + " " + kind.kind + ": installed " +
                VersionText(kind.installed) + ", newest " + VersionText(kind.newest) + "\n";
  // The heading is added only when a held module was found, so otherwise appending `held` below
  // adds nothing.
  if (!held.empty()) held = "Held (left as they are until released with --release):\n" + held;
  if (!check.SomethingWaits()) return "No updates are waiting.\n" + held;
  std::string text = "Updates are waiting:\n";
  // Program versions appear as plain integers: 35 is printed as 35, without the dot that the main
  // window's title inserts.
  if (check.newerProgram)
    text += "  RVSetup: installed " + std::to_string(check.ownVersion) + ", newest " +
            std::to_string(check.publishedVersion) + "\n";
  for (const GameCheck& game : check.games)
    for (const KindCheck& kind : game.kinds)
      if (kind.needsUpdate)
        text += "  " + game.abbreviation + " " + game.path + " " + kind.kind + ": installed " +
                VersionText(kind.installed) + ", newest " + VersionText(kind.newest) + "\n";
  return text + held;
}

// Zero therefore means that the check succeeded and nothing waits, never that it failed.
int CheckStatus(const UpdateCheck& check) {
  if (check.Failed()) return kStatusUpdateFailed;
  return check.SomethingWaits() ? kStatusUpdatesWaiting : 0;
}
