/*
 * Hands one change to SaveGameListChange together with a wait condition tied to the main window,
 * then turns each outcome other than a save into a modal error message.
 */
#include "gui/list_change_report.h"

#include "config/session.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "logic/console_logic.h"

void SaveGameListChangeOrSay(const GameListChange& change, wxWindow* parent, const RVSetupFrm& frame) {
  std::string errorText;
  // A window that is closing gives up waiting for another copy's lock, and
  // says nothing about it.
  const auto keepWaiting = [&frame] { return !frame.CloseRequested(); };
  switch (SaveGameListChange(frame.GetSession().Config(), change, errorText, keepWaiting)) {
    case GameListChangeOutcome::Saved:
      return;
    case GameListChangeOutcome::LockHeld:
      // Asked again after the call, because the window can start closing during the wait and the
      // outcome alone does not tell that from a lock that stayed held.
      if (!keepWaiting()) return;
      ShowMessage(kRunLockHeldText, kRunLockHeldCaption, wxOK | wxICON_ERROR, parent);
      return;
    case GameListChangeOutcome::LockRefused:
      ShowMessage(kRunLockRefusedText, kRunLockRefusedCaption, wxOK | wxICON_ERROR, parent);
      return;
    case GameListChangeOutcome::NotSaved:
      ShowMessage(wxString::FromUTF8(errorText), kListNotSavedCaption, wxOK | wxICON_ERROR, parent);
      return;
  }
}
