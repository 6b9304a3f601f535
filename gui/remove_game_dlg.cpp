// The Remove Game dialog and its tool.
#include "gui/remove_game_dlg.h"
#include "gui/list_change_report.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "config/session.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "gui/tahoma_font.h"
#include "logic/console_logic.h"

// The close box and the Cancel button both lead to OnClose, which is overloaded by event type
// because only a close event can be vetoed.
wxBEGIN_EVENT_TABLE(RemoveGameDlg, wxDialog)
  EVT_CLOSE(RemoveGameDlg::OnClose)
  EVT_BUTTON(ID_REMOVEGAME_REMOVE, RemoveGameDlg::OnRemoveButton)
  EVT_BUTTON(ID_REMOVEGAME_CANCEL, RemoveGameDlg::OnClose)
wxEND_EVENT_TABLE()

RemoveGameDlg::RemoveGameDlg(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                             const wxSize& size, long style) {
  Create(parent, id, title, position, size, style);
}

bool RemoveGameDlg::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                           const wxSize& size, long style) {
  if (!wxDialog::Create(parent, id, title, position, size, style, "dialog")) return false;
  BuildControls();
  return true;
}

RemoveGameDlg::~RemoveGameDlg() = default;

void RemoveGameDlg::BuildControls() {
  SetTitle("Remove a Game");
  SetIcon(wxNullIcon);
  SetSize(8, 8, 391, 155);
  Centre(wxBOTH);

  m_confirmText =
      new wxStaticText(this, ID_REMOVEGAME_TEXT, "Are you sure you want to remove this game from the list?",
                       wxPoint(16, 28), wxDefaultSize, 0, "RemoveGameConfirmText");
  m_confirmText->SetFont(TahomaFont());
  m_removeButton = new wxButton(this, ID_REMOVEGAME_REMOVE, "Remove Game", wxPoint(240, 88), wxSize(75, 25),
                                0, wxDefaultValidator, "RemoveGameButton");
  m_removeButton->SetFont(TahomaFont());
  m_cancelButton = new wxButton(this, ID_REMOVEGAME_CANCEL, "Cancel", wxPoint(88, 88), wxSize(75, 25), 0,
                                wxDefaultValidator, "m_cancelButton");
  m_cancelButton->SetFont(TahomaFont());
}

// EndModal only ends the modal loop and is valid only while one runs, hence the test. Destroy then
// queues the window for deletion, so the handler that called this can still return through the
// object.
void RemoveGameDlg::EndAndDestroy() {
  if (IsModal()) EndModal(wxID_CANCEL);
  Destroy();
}

// During a save OnRemoveButton is still on the stack and ends the dialog itself afterwards, so a
// close arriving meanwhile is dropped, and vetoed where the event permits it.
void RemoveGameDlg::OnClose(wxCloseEvent& event) {
  if (m_saving) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  EndAndDestroy();
}

void RemoveGameDlg::OnClose(wxCommandEvent&) {
  if (!m_saving) EndAndDestroy();
}

void RemoveGameDlg::OnRemoveButton(wxCommandEvent&) {
  if (m_saving) return;
  if (auto* frame = dynamic_cast<RVSetupFrm*>(GetParent())) {
    // RemoveSelectedRow takes the row out of the list at once and returns the index kept in its
    // item data. If no game is found for that index, nothing is saved and the dialog just ends.
    const ConfiguredGame* game = frame->GetSession().Config().FindConfiguredGame(frame->RemoveSelectedRow());
    if (game) {
      m_saving = true;
      {
        // Still painted, but no button answers while the save may wait.
        const wxWindowDisabler disabler(true);
        // Removed from what the file holds now; the window then shows it.
        SaveGameListChangeOrSay({GameListChange::Kind::Remove, game->GetAbbreviation(), game->GetPath()},
                                this, *frame);
      }
      m_saving = false;
      // Runs after the disabler's scope has ended. Rebuilding from the configured games also
      // brings back the row deleted above if the removal could not be saved.
      frame->RefreshGameList();
    }
  }
  EndAndDestroy();
}

void RVSetupFrm::OnRemoveGame(wxCommandEvent&) {
  if (Busy()) return;
  // Held until the handler returns: a quit request made while the dialog is open is only recorded,
  // and this object's destructor then destroys the frame.
  const Operation operation(*this);
  if (m_listCtrl->GetSelectedItemCount() == 0) {
    ShowMessage("You must select a game to remove first", "No Game Selected", wxOK | wxICON_INFORMATION,
                this);
    return;
  }
  // Allocated on the heap because the dialog destroys itself. If Create fails, that never happens,
  // so the object is deleted directly.
  auto* created = new RemoveGameDlg();
  if (!created->Create(this, 1, "Remove a Game", wxDefaultPosition, wxDefaultSize, kRemoveGameDlgStyle)) {
    delete created;
    return;
  }
  // The dialog removes the game and destroys itself; see OnAddGame.
  wxWeakRef<RemoveGameDlg> dialog(created);
  dialog->ShowModal();
  // The weak reference is null once the dialog has been deleted, and a dialog already queued for
  // deletion must not be destroyed a second time. Destroy is left for a modal loop that ended
  // without EndAndDestroy.
  if (dialog && !wxTheApp->IsScheduledForDestruction(dialog)) dialog->Destroy();
}
