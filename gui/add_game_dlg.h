// The Add a Game dialog: the user picks a supported game of this platform and
// its install directory, and the pair joins the configured games in memory.
// The main window's Add a Game tool opens it (RVSetupFrm::OnAddGame), then
// saves the list and runs an update.
#pragma once

#include <wx/dialog.h>

class Session;
class wxButton;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

// Identifiers of the dialog's controls.
enum {
  ID_ADDGAME_ADD = 1001,
  ID_ADDGAME_CHOICE = 1003,
  ID_ADDGAME_GAMELABEL = 1004,
  ID_ADDGAME_PATHLABEL = 1005,
  ID_ADDGAME_CANCEL = 1006,
  ID_ADDGAME_PATH = 1008,
  ID_ADDGAME_BROWSE = 1009,
};

// Fixed size: caption, system menu, close and minimise boxes.
constexpr long kAddGameDlgStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX;

class AddGameDlg : public wxDialog {
 public:
  // The game is added to the session's configuration.
  explicit AddGameDlg(Session& session) : m_session(session) {}
  AddGameDlg(Session& session, wxWindow* parent, wxWindowID id = 1, const wxString& title = "Add a Game",
             const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
             long style = kAddGameDlgStyle);
  bool Create(wxWindow* parent, wxWindowID id = 1, const wxString& title = "Add a Game",
              const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = kAddGameDlgStyle);
  ~AddGameDlg() override;

  void OnClose(wxCloseEvent& event);
  void OnClose(wxCommandEvent& event);
  void OnAddButton(wxCommandEvent& event);
  void OnGameChosen(wxCommandEvent& event);
  void OnBrowse(wxCommandEvent& event);

  wxTextCtrl* m_pathText = nullptr;
  wxButton* m_cancelButton = nullptr;
  wxStaticText* m_pathLabel = nullptr;
  wxButton* m_browseButton = nullptr;
  wxStaticText* m_gameLabel = nullptr;
  wxChoice* m_gameChoice = nullptr;
  wxButton* m_addButton = nullptr;

 private:
  Session& m_session;
  void BuildControls();
  // Every way out ends the showing and destroys the dialog.
  void EndAndDestroy();

  wxDECLARE_EVENT_TABLE();
};
