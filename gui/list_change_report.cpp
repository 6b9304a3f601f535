#include "gui/list_change_report.h"

#include "gui/message_dlg.h"
#include "logic/console_logic.h"

void SaveGameListChangeOrSay(const GameListChange& change, wxWindow* parent) {
  std::string errorText;
  switch (SaveGameListChange(change, errorText)) {
    case GameListChangeOutcome::Saved:
      return;
    case GameListChangeOutcome::LockHeld:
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
