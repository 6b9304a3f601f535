// The update run behind its progress dialog, and its result message.
#include "gui/update_report.h"

#include <cstdlib>
#include <memory>

#include <wx/progdlg.h>

#include "app/run_lock_logic.h"
#include "app/run_log_logic.h"
#include "config/global_config.h"
#include "engine/updater.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"

std::string MakerWebAddress() {
  const char* value = std::getenv("RVSETUP_WEB_ADDRESS");
  return value && *value ? value : kDefaultWebAddress;
}

wxProgressDialog* CreateUpdateProgressDialog(wxWindow* parent) {
  auto* dialog = new wxProgressDialog("Update in Progress", "Checking for updates...Please Wait", 100, parent,
                                      wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_ELAPSED_TIME |
                                          wxPD_ESTIMATED_TIME | wxPD_SMOOTH | wxPD_REMAINING_TIME);
  dialog->SetSize(500, 230);
  dialog->Centre(wxBOTH);
  dialog->SetFocus();
  return dialog;
}

bool ReportProgress(int percent, const std::string& text) {
  RVSetupFrm* frame = GetMainWindow();
  if (!frame || !frame->m_progressDialog) return true;
  // An empty text leaves the dialog's message as it is.
  return frame->m_progressDialog->Update(percent, wxString::FromUTF8(text));
}

UpdateResultMessage MessageForResult(int32_t result, const std::string& errorText,
                                     const std::string& webAddress) {
  const wxString engineText = wxString::FromUTF8(errorText);
  const wxString address = wxString::FromUTF8(webAddress);
  const long information = wxOK | wxICON_INFORMATION;
  switch (result) {
    case UpdateResult::Ok:
      return {"Finished With Update", "Finished with update.", information};
    case UpdateResult::Canceled:
      return {"Update Canceled", "Update canceled.", information};
    case UpdateResult::NothingToUpdate:
      return {"No New Updates", "No new updates needed.  All versions are up to date.", information};
    case UpdateResult::TimedOut:
    case UpdateResult::TransferStalled:
      return {"Download Timeout", engineText, information};
    case UpdateResult::ConfigCorrupted:
      return {"Download Corrupted",
              "The global config file was corrupted during download. Please insure that you have a good "
              "connection to the Internet and that there are no security applications or other restrictions "
              "that are interfering with RVSetup's ability to download files from our update servers.",
              information};
    case UpdateResult::SelfUpdateFailed:
      return {"Update Error",
              "ERROR:  Cannot update to the latest version of RVSetup.  Please visit " + address +
                  " and re-download rvsetup.\n" + engineText,
              information};
    case UpdateResult::VersionRetired:
      return {"Update Error",
              "ERROR:  This version of RVSetup is no longer supported.  Please visit " + address +
                  " and download the latest version.\n" + engineText,
              information};
    case UpdateResult::ModuleDigestMismatch:
      return {"MD5 Mismatch", "HTM MD5s do not match security information.  Please try updating again later.",
              information};
    default:
      // Only the code is formatted: the engine's text may hold percent signs.
      return {"Error", wxString::Format("Error #%04d: ", static_cast<int>(result)) + engineText,
              wxOK | wxICON_ERROR};
  }
}

void RVSetupFrm::OnUpdate(wxCommandEvent&) {
  RunLock lock;
  if (!TakeRunLock(lock)) {
    ShowMessage(kRunLockHeldText, kRunLockHeldCaption, wxOK | wxICON_ERROR, this);
    return;
  }
  std::string errorText;
  auto updater = std::make_unique<RVGameUpdater>();
  m_progressDialog = CreateUpdateProgressDialog(this);
  updater->SetProgress(0);
  const int32_t result = updater->RunUpdate(ReportProgress, errorText);
  LogUpdateResult(result, errorText);

  if (!GetGlobalConfig().quiet) {
    // At 100 the dialog hides itself before the message appears.
    if (result == UpdateResult::Ok || result == UpdateResult::NothingToUpdate)
      m_progressDialog->Update(100, "Finished with update");
    const UpdateResultMessage message = MessageForResult(result, errorText, MakerWebAddress());
    ShowMessage(message.text, message.caption, message.style, m_progressDialog);
    RefreshGameList();
  }

  updater.reset();
  delete m_progressDialog;
  m_progressDialog = nullptr;
}
