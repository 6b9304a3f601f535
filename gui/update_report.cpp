// The update run behind its progress dialog, and its result message.
#include "gui/update_report.h"

#include <memory>

#include <wx/progdlg.h>

#include "config/session.h"
#include "engine/updater.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "logic/run_lock_logic.h"
#include "logic/run_log_logic.h"

// The toolkit's own dialog on every system: Windows' native one runs in a
// thread of its own and can be neither sized, centred, focused nor hidden
// before the result message, which then would sit beside it.
wxGenericProgressDialog* CreateUpdateProgressDialog(wxWindow* parent) {
  auto* dialog =
      new wxGenericProgressDialog("Update in Progress", "Checking for updates...Please Wait", 100, parent,
                                  wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                                      wxPD_ESTIMATED_TIME | wxPD_SMOOTH | wxPD_REMAINING_TIME);
  // The dialog fits itself around any message longer than the one before;
  // bounds of the same size keep it at its own size whatever a run reports.
  const wxSize size(500, 230);
  dialog->SetSizeHints(size, size);
  dialog->SetSize(size);
  dialog->Centre(wxBOTH);
  dialog->SetFocus();
  return dialog;
}

bool RVSetupFrm::ReportProgress(int percent, const std::string& text) {
  // Quit or closing during the run: stop it, the window closes afterwards.
  if (m_closeRequested) return false;
  if (!m_progressDialog) return true;
  // An empty text leaves the dialog's message as it is.
  return m_progressDialog->Update(percent, wxString::FromUTF8(text));
}

void RVSetupFrm::OnUpdate(wxCommandEvent&) {
  // A click that arrives while an operation waits starts nothing.
  if (Busy()) return;
  UpdateWithProgress();
}

void RVSetupFrm::UpdateWithProgress() {
  const Operation operation(*this);
  RunLock lock;
  // The wait for another copy's lock gives up when the window is closing.
  if (!TakeRunLock(m_session.Config(), lock, [this] { return !m_closeRequested; })) {
    if (!m_closeRequested)
      ShowMessage(RunLockFailureOf(lock).text, RunLockFailureOf(lock).caption, wxOK | wxICON_ERROR, this);
    return;
  }
  std::string errorText;
  auto updater = std::make_unique<RVGameUpdater>(m_session);
  m_progressDialog = CreateUpdateProgressDialog(this);
  updater->SetProgress(0);
  const int32_t result = updater->RunUpdate(
      [this](int percent, const std::string& text) { return ReportProgress(percent, text); }, errorText);
  LogUpdateResult(result, errorText);

  // A window that is closing says nothing more: the user has left.
  if (!m_session.Config().quiet && !m_closeRequested) {
    // At 100 the dialog hides itself before the message appears.
    if (RunWentThrough(result)) m_progressDialog->Update(100, "Finished with update");
    UpdateResultMessage message = MessageForResult(result, errorText, MakerWebAddress());
    message.text += HeldGamesText(updater->heldGames);
    ShowMessage(wxString::FromUTF8(message.text), wxString::FromUTF8(message.caption),
                MessageStyle(message.kind), m_progressDialog);
    RefreshGameList();
  }

  updater.reset();
  delete m_progressDialog;
  m_progressDialog = nullptr;
}
