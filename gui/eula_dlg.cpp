/*
 * Shows the agreement text with one of two sets of buttons and turns the answer into a flag in the
 * session's configuration. Creating the dialog, switching its mode and showing it can all lead to
 * BuildControls, which lays out the set that m_viewOnly calls for. The close and button handlers
 * finish through EndShowing, and the declining one then ends the process as well.
 */
#include "gui/eula_dlg.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/process.h"
#include "config/session.h"
#include "gui/tahoma_font.h"
#include "logic/eula_text_logic.h"

wxBEGIN_EVENT_TABLE(EULADlg, wxDialog)
  EVT_INIT_DIALOG(EULADlg::OnInitDialog)
  EVT_CLOSE(EULADlg::OnClose)
  EVT_BUTTON(ID_EULA_CLOSE, EULADlg::OnDecline)
  EVT_BUTTON(ID_EULA_DISAGREE, EULADlg::OnDecline)
  EVT_BUTTON(ID_EULA_AGREE, EULADlg::OnAgree)
wxEND_EVENT_TABLE()

EULADlg::EULADlg(Session& session, wxWindow* parent, wxWindowID id, const wxString& title,
                 const wxPoint& position, const wxSize& size, long style)
    : m_session(session) {
  Create(parent, id, title, position, size, style);
}

bool EULADlg::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style) {
  if (!wxDialog::Create(parent, id, title, position, size, style, "dialog")) return false;
  // Creation starts in agreement mode whatever was set before, so a caller picks view-only mode
  // after this call.
  m_viewOnly = false;
  BuildControls();
  return true;
}

EULADlg::~EULADlg() = default;

void EULADlg::SetViewOnly(bool viewOnly) {
  m_viewOnly = viewOnly;
  BuildControls();
}

void EULADlg::BuildControls() {
  // A rebuild for the other mode starts from an empty dialog.
  DestroyChildren();
  // The children are deleted by now, so the pointers must not keep their old values; OnInitDialog
  // also reads m_closeButton to tell which set exists.
  m_questionText = nullptr;
  m_disagreeButton = m_agreeButton = m_closeButton = nullptr;
  m_textCtrl = nullptr;

  SetTitle("Ravelor End User License Agreement");
  SetIcon(wxNullIcon);
  SetSize(8, 8, 379, 474);
  Centre(wxBOTH);

  if (m_viewOnly) {
    m_closeButton = new wxButton(this, ID_EULA_CLOSE, "Close", wxPoint(150, 400), wxSize(75, 25), 0,
                                 wxDefaultValidator, "EULAButtonClose");
    m_closeButton->SetFont(TahomaFont());
  } else {
    m_questionText =
        new wxStaticText(this, ID_EULA_QUESTION, "Do you agree to the Ravelor End User License Agreement?",
                         wxPoint(8, 376), wxDefaultSize, 0, "EULAText");
    m_questionText->SetFont(TahomaFont(wxFONTWEIGHT_BOLD));
    m_agreeButton = new wxButton(this, ID_EULA_AGREE, "I Agree", wxPoint(224, 400), wxSize(75, 25), 0,
                                 wxDefaultValidator, "EULAButtonAgree");
    m_agreeButton->SetFont(TahomaFont());
    m_disagreeButton = new wxButton(this, ID_EULA_DISAGREE, "I Disagree", wxPoint(64, 400), wxSize(75, 25), 0,
                                    wxDefaultValidator, "EULAButtonDisagree");
    m_disagreeButton->SetFont(TahomaFont());
  }

  m_textCtrl =
      new wxTextCtrl(this, ID_EULA_TEXTCTRL, wxString::FromUTF8(EULAText()), wxPoint(16, 16),
                     wxSize(337, 345), wxTE_MULTILINE | wxTE_READONLY, wxDefaultValidator, "EULATextCtrl");
#ifdef __WXMSW__
  // Only the native Windows control limits a multi-line text by default.
  m_textCtrl->SetMaxLength(0);
#endif
  m_textCtrl->SetFocus();
  m_textCtrl->SetFont(TahomaFont());
  m_textCtrl->SetInsertionPoint(0);
  m_textCtrl->ShowPosition(0);
}

void EULADlg::EndShowing(int code) {
  // EndModal is valid only while ShowModal runs; a dialog shown modelessly is hidden instead.
  // Neither way destroys it, so it can be shown again.
  if (IsModal())
    EndModal(code);
  else
    Hide();
}

// The Close button exists only in the view-only set, so its pointer tells the mode last built.
// With the agreement set built and m_viewOnly now true, false differs from true and the controls
// are rebuilt.
void EULADlg::OnInitDialog(wxInitDialogEvent& event) {
  // A caller may have switched the mode through m_viewOnly: bring the
  // controls in line before the dialog appears.
  if ((m_closeButton != nullptr) != m_viewOnly) BuildControls();
  m_textCtrl->SetFocus();
  // Lets the base dialog's own handling of the event run too.
  event.Skip();
}

// Leaves the acceptance flag at its earlier value and the process running, unlike the buttons that
// lead to OnDecline.
void EULADlg::OnClose(wxCloseEvent&) { EndShowing(wxID_CANCEL); }

void EULADlg::OnAgree(wxCommandEvent&) {
  m_session.Config().agreementAccepted = true;
  EndShowing(wxID_OK);
}

void EULADlg::OnDecline(wxCommandEvent&) {
  m_session.Config().agreementAccepted = false;
  EndShowing(wxID_CANCEL);
  EndProcess(1);
}
