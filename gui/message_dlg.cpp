/*
 * Shows a text modally after replacing its control characters: in the system's message box on
 * Windows, in MessageDlg elsewhere. The dialog starts at a provisional size, measures its wrapped
 * text and then resizes itself, so its final height depends on the message.
 */
#include "gui/message_dlg.h"

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>
#include <wx/stattext.h>

#include "base/text_util.h"
#include "gui/tahoma_font.h"

namespace {
constexpr int kDialogWidth = 400;
constexpr int kDialogHeight = 120;
constexpr int kTextWidth = 380;
constexpr long kMessageStyle =
    wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER | wxDIALOG_NO_PARENT;
}  // namespace

MessageDlg::MessageDlg(wxWindow* parent, const wxString& message, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxSize(kDialogWidth, kDialogHeight),
               kMessageStyle, "dialog") {
  BuildControls(message);
}

void MessageDlg::BuildControls(const wxString& message) {
  SetBackgroundColour(*wxWHITE);
  SetIcon(wxNullIcon);
  const wxSize size = GetSize();

  // The id wxID_OK makes wxDialog itself end the modal loop, so the class needs no handler of its
  // own.
  m_cancelButton = new wxButton(this, wxID_OK, "OK", wxPoint(size.x / 2 - 37, size.y - 60), wxSize(75, 25), 0,
                                wxDefaultValidator, "m_cancelButton");
  m_cancelButton->SetFont(TahomaFont());

  m_messageText = new wxStaticText(this, wxID_ANY, message, wxPoint(10, 10), wxSize(kTextWidth, 50),
                                   wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, "messageText");
  m_messageText->SetFont(TahomaFont());
  // Wrapping comes before measuring, so that the best height counts the wrapped lines.
  m_messageText->Wrap(kTextWidth);
  const int textHeight = m_messageText->GetBestSize().y;
  m_messageText->SetSize(kTextWidth, textHeight);

  // The button starts at y = 120 - 60 = 60, which leaves room for 50 pixels of text. A text 80
  // pixels high makes the window 180 high and ends at 90, so the button moves to 180 - 60 = 120.
  SetSize(kDialogWidth, textHeight + 100);
  // A text taller than the room above the button would run under it: then
  // the button goes below the text, as far from the bottom as before.
  if (10 + textHeight > m_cancelButton->GetPosition().y)
    m_cancelButton->Move(m_cancelButton->GetPosition().x, GetSize().y - 60);
  Centre(wxBOTH);
}

void ShowMessage(const wxString& shown, const wxString& caption, long style, wxWindow* parent) {
  // Messages carry what servers and files said: no control characters.
  const wxString text = wxString::FromUTF8(ReplaceControlCharacters(shown.utf8_string(), LineBreaks::kKeep));
#ifdef _WIN32
  wxMessageBox(text, caption, style, parent);
#else
  (void)style;
  MessageDlg dialog(parent, text, caption);
  dialog.ShowModal();
#endif
}

long MessageStyle(MessageKind kind) {
  return wxOK | (kind == MessageKind::Error ? wxICON_ERROR : wxICON_INFORMATION);
}

void RouteLibraryMessages() {
#ifdef _WIN32
  // Set returns the previous target and leaves it to the caller to delete.
  delete wxMessageOutput::Set(new wxMessageOutputMessageBox());
#endif
}
