// The window side of an update run: the progress dialog, the progress
// callback that reports into it, and the one message that tells the result.
#pragma once

#include <cstdint>
#include <string>

#include <wx/string.h>

class wxProgressDialog;
class wxWindow;

// The maker's web address that the messages of a failed self-update name:
// RVSETUP_WEB_ADDRESS when set and not empty, else the default.
inline constexpr const char kDefaultWebAddress[] = "www.ravelor.net";
std::string MakerWebAddress();

// The progress dialog of an update run or of the first run's fetch: centred
// over `parent`, focused, Cancel button, all other windows disabled while it
// exists.
wxProgressDialog* CreateUpdateProgressDialog(wxWindow* parent);

// The engine's progress callback: reports into the main window's progress
// dialog; false once its Cancel button has been pressed. True when there is
// no such dialog.
bool ReportProgress(int percent, const std::string& text);

// The message that reports a run's result.
struct UpdateResultMessage {
  wxString caption;
  wxString text;
  long style = 0;  // wxOK with the information or the error icon
};
UpdateResultMessage MessageForResult(int32_t result, const std::string& errorText,
                                     const std::string& webAddress);
