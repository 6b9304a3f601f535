#include "gui/console_commands.h"

#include "gui/eula_dlg.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "logic/console_logic.h"

namespace {

// Carries the console commands out with the hidden main window as the parent
// of every message.
class FrameConsoleHost : public ConsoleHost {
 public:
  explicit FrameConsoleHost(RVSetupFrm& frame) : frame_(frame) {}

  Session& GetSession() override { return frame_.GetSession(); }

  void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind kind) override {
    ShowMessage(wxString::FromUTF8(text), wxString::FromUTF8(caption), MessageStyle(kind), &frame_);
  }

  void ShowAgreementToRead() override {
    frame_.m_eulaDlg->SetViewOnly(true);
    frame_.m_eulaDlg->ShowModal();
  }

  void RunUpdate() override { frame_.UpdateWithProgress(); }

 private:
  RVSetupFrm& frame_;
};

}  // namespace

int RunConsoleCommand(RVSetupFrm& frame, ConsoleCommand command, const CommandLineOptions& options) {
  FrameConsoleHost host(frame);
  return CarryOutConsoleCommand(command, options, host);
}
