// Message windows: ShowMessage, the program's one way of telling the user
// something, and on Linux its own one-button dialog MessageDlg.
#pragma once

#include <wx/defs.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include "logic/startup_logic.h"

class wxButton;
class wxStaticText;

// Shows the message modally and returns when the user has dismissed it. On
// Linux the style is not used: the dialog always has one OK button and no icon.
void ShowMessage(const wxString& text, const wxString& caption = "Message", long style = wxOK,
                 wxWindow* parent = nullptr);
// The style of a message of the given kind: OK with the information or the
// error icon.
long MessageStyle(MessageKind kind);

// Where the library sends what it reports by itself (the command-line
// parser's usage text and diagnostics): a message box on Windows, also when
// started from a console; standard error on Linux, as the library does there.
void RouteLibraryMessages();

// The dialog behind ShowMessage on Linux: 400 pixels wide, the message
// wrapped at 380 pixels, 100 pixels taller than the wrapped text.
class MessageDlg : public wxDialog {
 public:
  MessageDlg(wxWindow* parent, const wxString& message, const wxString& caption);

  wxButton* m_cancelButton = nullptr;
  wxStaticText* m_messageText = nullptr;

 private:
  void BuildControls(const wxString& message);
};
