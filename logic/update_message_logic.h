// The one message that tells an update run's result, as plain text: the
// window shows it in a message dialog, the program without a display prints it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/updater.h"
#include "logic/startup_logic.h"

// The maker's web address that the messages of a failed self-update name:
// RVSETUP_WEB_ADDRESS when set and not empty, else the default.
inline constexpr const char kDefaultWebAddress[] = "www.ravelor.net";
std::string MakerWebAddress();

struct UpdateResultMessage {
  std::string caption;
  std::string text;
  MessageKind kind = MessageKind::Information;
};
// The lines that name the games a run left because only held modules of
// them would change, one each after a line break; empty when none.
std::string HeldGamesText(const std::vector<HeldGame>& held);
// The message for a run's result and the engine's error text (UTF-8).
UpdateResultMessage MessageForResult(int32_t result, const std::string& errorText,
                                     const std::string& webAddress);
// Whether a run got to its end (so its progress reaches 100): done, nothing
// to update, or done but with a game skipped or failed (its directory missing).
bool RunWentThrough(int32_t result);
// The exit status of a run without a display: 0 when it went through with
// nothing skipped, kStatusGamesSkipped when a game was skipped and none
// failed, kStatusRestartNeeded when it installed modules that running
// programs still have loaded, kStatusUpdateFailed otherwise (a failed game
// included).
int UpdateRunStatus(int32_t result);
