// The check command's words and status: one place for the text that the
// windows and a run without a display both show.
#pragma once

#include <string>

#include "engine/update_check.h"

extern const char* const kCheckCaption;
extern const char* const kCheckFailedCaption;

// The report: what an update would change (the program, then each game's
// module kinds), or that nothing waits; for a failed check its text.
std::string CheckReportText(const UpdateCheck& check);
// 0 when nothing waits, kStatusUpdatesWaiting when something does,
// kStatusUpdateFailed when the check could not tell.
int CheckStatus(const UpdateCheck& check);
