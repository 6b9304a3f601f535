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

  // The window's message tells how the run went.
  int RunUpdate() override {
    frame_.UpdateWithProgress();
    return 0;
  }

 private:
  RVSetupFrm& frame_;
};

}  // namespace

int RunConsoleCommand(RVSetupFrm& frame, ConsoleCommand command, const CommandLineOptions& options) {
  FrameConsoleHost host(frame);
  const int status = CarryOutConsoleCommand(command, options, host);
  // With windows only the check and the rollback end with a status of their
  // own; every other command has shown its outcome and ends with 0.
  return command == ConsoleCommand::Check || command == ConsoleCommand::Rollback ? status : 0;
}
