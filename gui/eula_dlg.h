// The agreement dialog: shows the Ravelor end-user agreement and records in
// GlobalConfig whether the user accepts it. In its agreement mode it asks
// and offers "I Agree" and "I Disagree"; in view-only mode it offers "Close".
#pragma once

#include <wx/dialog.h>

class Session;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// Identifiers of the dialog's controls.
enum {
  ID_EULA_TEXTCTRL = 1001,
  ID_EULA_AGREE = 1002,
  ID_EULA_DISAGREE = 1003,
  ID_EULA_QUESTION = 1004,
  ID_EULA_CLOSE = 1005,
};

// The style the main window creates the dialog with.
constexpr long kEULADlgStyle =
    wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxMINIMIZE_BOX | wxRESIZE_BORDER | wxDIALOG_NO_PARENT;

class EULADlg : public wxDialog {
 public:
  // The answer goes to the session's configuration.
  explicit EULADlg(Session& session) : m_session(session) {}
  EULADlg(Session& session, wxWindow* parent, wxWindowID id, const wxString& title,
          const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
          long style = kEULADlgStyle);
  bool Create(wxWindow* parent, wxWindowID id, const wxString& title,
              const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = kEULADlgStyle);
  ~EULADlg() override;

  // Chooses the mode and rebuilds the controls for it. Setting m_viewOnly
  // directly works too: the controls follow the mode when the dialog is shown.
  void SetViewOnly(bool viewOnly);

  bool m_viewOnly = false;
  wxStaticText* m_questionText = nullptr;
  wxButton* m_disagreeButton = nullptr;
  wxButton* m_agreeButton = nullptr;
  wxButton* m_closeButton = nullptr;
  wxTextCtrl* m_textCtrl = nullptr;

 private:
  Session& m_session;
  void BuildControls();
  // Hides the dialog and returns control to whoever showed it.
  void EndShowing(int code);
  void OnInitDialog(wxInitDialogEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnAgree(wxCommandEvent& event);
  void OnDecline(wxCommandEvent& event);

  wxDECLARE_EVENT_TABLE();
};
