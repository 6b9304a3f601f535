// The command-line step of the main window's first idle event, with the
// windows that it shows.
#include <wx/progdlg.h>

#include "base/process.h"
#include "config/session.h"
#include "gui/console_commands.h"
#include "gui/eula_dlg.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "gui/update_report.h"
#include "logic/startup_logic.h"

namespace {

class FrameStartupHost : public StartupHost {
 public:
  explicit FrameStartupHost(RVSetupFrm& frame) : frame_(frame) {}

  Session& GetSession() override { return frame_.GetSession(); }

  void ShowNotice(const std::string& text, MessageKind) override { ShowMessage(wxString::FromUTF8(text)); }

  void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) override {
    ShowMessage(wxString::FromUTF8(text), wxString::FromUTF8(caption), MessageStyle(kind), &frame_);
  }

  void ShowAgreement() override {
    if (frame_.m_eulaDlg->m_viewOnly) frame_.m_eulaDlg->SetViewOnly(false);
    frame_.m_eulaDlg->ShowModal();
  }

  void BeginFetchProgress() override { frame_.m_progressDialog = CreateUpdateProgressDialog(&frame_); }

  bool FetchProgress(int percent, const std::string& text) override {
    return frame_.ReportProgress(percent, text);
  }

  void EndFetchProgress() override {
    delete frame_.m_progressDialog;
    frame_.m_progressDialog = nullptr;
  }

  int RunConsoleCommand(ConsoleCommand command, const CommandLineOptions& options) override {
    return ::RunConsoleCommand(frame_, command, options);
  }

  void ShowMainWindow() override { frame_.Show(); }

  void EndAfterError(int) override { StartupHost::End(0); }

 private:
  RVSetupFrm& frame_;
};

}  // namespace

void RVSetupFrm::OnIdle(wxIdleEvent& event) {
  if (!m_firstIdle) {
    event.Skip();
    return;
  }
  // Cleared first: the step waits in modal windows and downloads, and the
  // idle events delivered meanwhile must return at once.
  m_firstIdle = false;
  FrameStartupHost host(*this);
  RunCommandLineStep(m_session.Arguments(), host);
}
