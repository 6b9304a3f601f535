#include "app/rvsetup_app.h"

#include <string>
#include <vector>

#include "base/event_yield.h"
#include "base/process.h"
#include "gui/game_images.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "logic/run_log_logic.h"
#include "logic/startup_logic.h"

namespace {

// Before the main window exists only plain notices can be shown.
class InitHost : public StartupHost {
 public:
  explicit InitHost(Session& session) : session_(session) {}
  Session& GetSession() override { return session_; }
  void ShowNotice(const std::string& text, MessageKind) override { ShowMessage(wxString::FromUTF8(text)); }
  void ShowTitledMessage(const std::string& text, const std::string& caption, MessageKind) override {
    ShowMessage(wxString::FromUTF8(text), wxString::FromUTF8(caption));
  }
  void ShowAgreement() override {}
  void BeginFetchProgress() override {}
  void EndFetchProgress() override {}
  int RunConsoleCommand(ConsoleCommand, const CommandLineOptions&) override { return 0; }
  void ShowMainWindow() override {}
  void EndAfterError(int) override { End(0); }

 private:
  Session& session_;
};

}  // namespace

bool RVSetupFrmApp::OnInit() {
  // The arguments as the library hands them over (it has taken its own).
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(argv[i].utf8_string());
  arguments = WithOwnProgramPath(std::move(arguments));
  m_session.SetArguments(arguments);

  RouteLibraryMessages();

  // Downloads run on this thread: let windows repaint while they wait.
  SetEventYield([] { wxTheApp->Yield(true); });

  InitHost host(m_session);
  if (!RunInitStep(arguments, host)) return true;  // the process has ended
  StartRunLog(arguments);

  auto* frame = new RVSetupFrm(m_session);
  if (!frame->Create(nullptr, ID_RVSETUP_FRAME, "RVSetup")) {
    delete frame;
    ShowMessage(kMainFrameFailedNotice);
    return false;
  }
  SetTopWindow(frame);
  frame->SetIcon(ProgramIcon());
  frame->RefreshGameList();
  return true;
}
