// The Remove Game dialog: asks before the game selected in the main window's
// list is removed from the configured games, and removes it.
#pragma once

#include <wx/dialog.h>

class RVSetupFrm;
class wxButton;
class wxStaticText;

// Identifiers of the dialog's controls.
enum {
  ID_REMOVEGAME_REMOVE = 1001,
  ID_REMOVEGAME_TEXT = 1004,
  ID_REMOVEGAME_CANCEL = 1006,
};

constexpr long kRemoveGameDlgStyle =
    wxCAPTION | wxSTAY_ON_TOP | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxDIALOG_NO_PARENT;

class RemoveGameDlg : public wxDialog {
 public:
  RemoveGameDlg() = default;
  RemoveGameDlg(wxWindow* parent, wxWindowID id = 1, const wxString& title = "Remove a Game",
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = kRemoveGameDlgStyle);
  bool Create(wxWindow* parent, wxWindowID id = 1, const wxString& title = "Remove a Game",
              const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = kRemoveGameDlgStyle);
  ~RemoveGameDlg() override;

  void OnClose(wxCloseEvent& event);
  void OnClose(wxCommandEvent& event);
  void OnRemoveButton(wxCommandEvent& event);

  wxStaticText* m_confirmText = nullptr;
  wxButton* m_removeButton = nullptr;
  wxButton* m_cancelButton = nullptr;

 private:
  void BuildControls();
  void EndAndDestroy();

  // The removal is being saved (it may wait for the run lock, handling
  // events meanwhile): the dialog neither closes nor removes again.
  bool m_saving = false;

  wxDECLARE_EVENT_TABLE();
};
