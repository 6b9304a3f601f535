// The console commands decided without windows: what a command shows or
// starts goes through a ConsoleHost, so that the windows (or a test) can
// carry it out.
#pragma once

#include <string>

#include "engine/update_check.h"
#include "logic/startup_logic.h"

class GlobalConfig;

// What --rollback did, for its message or its JSON document.
struct RollbackReport {
  enum class Outcome {
    kRolledBack,
    kNoPreviousSet,
    kNotRolledBack,
    kInvalidIndex
  } outcome = Outcome::kInvalidIndex;
  long entry = 0;  // as -l numbers the list
  std::string abbreviation;
  std::string path;
  size_t files = 0;  // files put back
  std::string caption;
  std::string text;
  int status = 0;  // the exit status it ends with
};

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  // The run this host serves.
  virtual Session& GetSession() = 0;
  // A titled message parented to the (hidden) main window; returns once the
  // user has dismissed it.
  virtual void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) = 0;
  // The agreement dialog in its view-only form.
  virtual void ShowAgreementToRead() = 0;
  // One update run, as the Update tool starts it; returns the status it
  // ends with.
  virtual int RunUpdate() = 0;
  // The result of a check; by default its report as a message.
  virtual void ShowCheck(const UpdateCheck& check);
  // The result of --rollback; by default its message.
  virtual void ShowRollback(const RollbackReport& report);
};

// Runs one console command; the caller ends the process afterwards. Returns
// the status that tells how it went (see the exit statuses for scripts):
// 0, or the code of the refusal or failure it has shown.
int CarryOutConsoleCommand(ConsoleCommand command, const CommandLineOptions& options, ConsoleHost& host);

// Texts shared with the Add Game and Remove Game windows.
extern const char* const kListNotSavedCaption;
extern const char* const kUnstorablePathCaption;
std::string UnstorablePathText(const std::string& path);

// Replaces the game list in memory by what "rvuser.htm" holds, after a save
// failed, so that what is shown is what is saved.
void ReloadSavedGameList(GlobalConfig& config);
