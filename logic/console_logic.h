// The console commands decided without windows: what a command shows or
// starts goes through a ConsoleHost, so that the windows (or a test) can
// carry it out.
#pragma once

#include <string>

#include "engine/update_check.h"
#include "logic/startup_logic.h"

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  // A titled message parented to the (hidden) main window; returns once the
  // user has dismissed it.
  virtual void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) = 0;
  // The agreement dialog in its view-only form.
  virtual void ShowAgreementToRead() = 0;
  // One update run, as the Update tool starts it.
  virtual void RunUpdate() = 0;
  // The result of a check; by default its report as a message.
  virtual void ShowCheck(const UpdateCheck& check);
};

// Runs one console command; the caller ends the process afterwards. Returns
// the status that the command itself ends with (the check's), else 0.
int CarryOutConsoleCommand(ConsoleCommand command, const CommandLineOptions& options, ConsoleHost& host);

// Texts shared with the Add Game and Remove Game windows.
extern const char* const kListNotSavedCaption;
extern const char* const kUnstorablePathCaption;
std::string UnstorablePathText(const std::string& path);

// Replaces the game list in memory by what "rvuser.htm" holds, after a save
// failed, so that what is shown is what is saved.
void ReloadSavedGameList();
