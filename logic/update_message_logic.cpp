/*
 * Turns the result code of an update run into what the user and a calling script see.
 * TextHost::RunUpdate asks RunWentThrough whether to fill the bar, UpdateRunStatus for the exit
 * status and MessageForResult for the message, then appends HeldGamesText to it. The three read
 * the same code separately, so a new result code has to be considered in each of them.
 */
#include "logic/update_message_logic.h"

#include <cstdio>
#include <cstdlib>

#include "base/update_result.h"

std::string MakerWebAddress() {
  const char* value = std::getenv("RVSETUP_WEB_ADDRESS");
  return value && *value ? value : kDefaultWebAddress;
}

// Going through is not the same as status 0: a skipped game, a missing game directory and a needed
// restart count here, yet UpdateRunStatus gives each of them a nonzero status.
bool RunWentThrough(int32_t result) {
  // GamePathMissing reaches the caller only from a run that went on past
  // the game whose directory is missing.
  return result == UpdateResult::Ok || result == UpdateResult::NothingToUpdate ||
         result == UpdateResult::GamesSkipped || result == UpdateResult::GamePathMissing ||
         result == UpdateResult::RestartNeeded;
}

// Whatever is not named here ends as kStatusUpdateFailed, a canceled run and an unknown code
// included, so a new kind of success must be added explicitly.
int UpdateRunStatus(int32_t result) {
  if (result == UpdateResult::Ok || result == UpdateResult::NothingToUpdate) return 0;
  if (result == UpdateResult::RestartNeeded) return kStatusRestartNeeded;
  return result == UpdateResult::GamesSkipped ? kStatusGamesSkipped : kStatusUpdateFailed;
}

UpdateResultMessage MessageForResult(int32_t result, const std::string& errorText,
                                     const std::string& webAddress) {
  constexpr MessageKind information = MessageKind::Information;
  // The kind alone does not tell success from failure: a timeout is Information although its
  // status is nonzero, which is why TextHost also looks at the status when it picks the stream.
  switch (result) {
    case UpdateResult::Ok:
      return {"Finished With Update", "Finished with update.", information};
    case UpdateResult::Canceled:
      return {"Update Canceled", "Update canceled.", information};
    case UpdateResult::NothingToUpdate:
      return {"No New Updates", "No new updates needed.  All versions are up to date.", information};
    // The engine's text is the whole message here, so an empty one leaves only the caption.
    case UpdateResult::TimedOut:
    case UpdateResult::TransferStalled:
      return {"Download Timeout", errorText, information};
    case UpdateResult::ConfigCorrupted:
      return {"Download Corrupted",
              "The global config file was corrupted during download. Please insure that you have a good "
              "connection to the Internet and that there are no security applications or other restrictions "
              "that are interfering with RVSetup's ability to download files from our update servers.",
              information};
    case UpdateResult::SelfUpdateFailed:
      return {"Update Error",
              "ERROR:  Cannot update to the latest version of RVSetup.  Please visit " + webAddress +
                  " and re-download rvsetup.\n" + errorText,
              information};
    case UpdateResult::VersionRetired:
      return {"Update Error",
              "ERROR:  This version of RVSetup is no longer supported.  Please visit " + webAddress +
                  " and download the latest version.\n" + errorText,
              information};
    case UpdateResult::ModuleDigestMismatch:
      return {"MD5 Mismatch", "HTM MD5s do not match security information.  Please try updating again later.",
              information};
    case UpdateResult::SignatureRefused:
      return {"Signature Refused", errorText, MessageKind::Error};
    case UpdateResult::RestartNeeded:
      return {"Finished With Update",
              "Finished with update, but a running program still uses the old modules.\n" + errorText,
              information};
    case UpdateResult::GamesSkipped:
    case UpdateResult::GamePathMissing:
      return {"Update Incomplete", "Finished with update, but not every game was updated.\n" + errorText,
              MessageKind::Error};
    default: {
      // Only the code is formatted: the engine's text may hold percent signs.
      char code[32];
      // At least four digits, so 42 becomes "Error #0042: "; even the longest negative 32-bit
      // number fits the buffer.
      std::snprintf(code, sizeof code, "Error #%04d: ", static_cast<int>(result));
      return {"Error", code + errorText, MessageKind::Error};
    }
  }
}

std::string HeldGamesText(const std::vector<HeldGame>& held) {
  std::string text;
  // The break comes before each entry, so the result can be appended directly to a message that
  // does not end in one.
  for (const HeldGame& game : held)
    text += "\n" + game.abbreviation + " " + game.path + ": held (" + game.kinds + ")";
  return text;
}
