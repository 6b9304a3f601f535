// The Update tool: whole runs against the loopback update server behind the
// real progress dialog, and the one message that reports each result.
#include "gui_test_main.h"

#include <filesystem>
#include <optional>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "base/event_yield.h"
#include "base/run_lock.h"
#include "expect_dialog.h"
#include "gui/message_dlg.h"
#include "gui/rvsetup_frm.h"
#include "gui/update_report.h"
#include "logic/run_lock_logic.h"
#include "support/mirror_run.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;
using namespace test_modules;

namespace {

// What the result message looked like.
struct SeenMessage {
  wxString caption;
  wxString text;
  bool parentIsProgressDialog = false;  // told while the parent exists
  bool parentShown = false;
  int count = 0;
};

// The message wraps its text at blanks: compare texts with every run of
// white space made one blank.
std::string Flat(const wxString& text) {
  std::string flat;
  for (char c : text.utf8_string()) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && (flat.empty() || flat.back() == ' ')) continue;
    flat += blank ? ' ' : c;
  }
  while (!flat.empty() && flat.back() == ' ') flat.pop_back();
  return flat;
}

// The one message of a run: records it and presses OK. (A function, not a
// wxExpectModal specialization: the library has its own for the system's
// message box.)
ExpectDialog<ShownMessage> RecordMessage(SeenMessage* seen, RVSetupFrm* frame) {
  return ExpectDialog<ShownMessage>([seen, frame](ShownMessage* dlg) {
    ++seen->count;
    seen->caption = MessageCaption(dlg);
    seen->text = MessageText(dlg);
#ifdef _WIN32
    // The system's message box keeps no parent that may vanish at any moment,
    // as a progress dialog may: what it is shown over is the progress dialog
    // that the window holds then.
    (void)dlg;
    wxWindow* parent = frame->m_progressDialog;
#else
    wxWindow* parent = dlg->GetParent();
#endif
    seen->parentIsProgressDialog = parent && parent == wxGetTopLevelParent(parent) &&
                                   wxDynamicCast(parent, wxGenericProgressDialog) &&
                                   parent == frame->m_progressDialog;
    seen->parentShown = parent && parent->IsShown();
    return wxID_OK;
  });
}

class UpdateReportTest : public MirrorRunTest {
 protected:
  void SetUp() override {
    SetEventYield([] { wxTheApp->Yield(true); });
    frame = new RVSetupFrm(session, nullptr, 1, "RVSetup");
    frame->m_firstIdle = false;
  }
  void TearDown() override {
    delete m_progress;
    if (frame) frame->Destroy();
    ProcessEvents();
    SetEventYield(nullptr);
  }

  // Queues an event as a click or the system would: handled by the event
  // loop, here by the yields of the engine's waits.
  static void Queue(wxEvtHandler* handler, wxEvent* event) { handler->QueueEvent(event); }

  long long Waited() const {
    long long total = 0;
    for (long long wait : waits) total += wait;
    return total;
  }

  void PressUpdate() {
    wxCommandEvent click(wxEVT_TOOL, ID_TOOL_UPDATE);
    frame->GetEventHandler()->ProcessEvent(click);
  }

  // One run from a fresh process state over a freshly published mirror.
  void Fresh() {
    server.ClearScripts();
    fs::remove("rvgame.htm");
    NewProcess();
    Publish(GameManifest("bf2", "Battlefield 2"));
  }

  RVSetupFrm* frame = nullptr;
  wxGenericProgressDialog* m_progress = nullptr;  // one made by the test itself
};

TEST_F(UpdateReportTest, EveryResultHasItsMessageOverTheProgressDialog) {
  const std::string retiredUrl = server.Url("downloads/rvgame.htm");
  const std::string percentServer = server.BaseUrl() + "a%25b/";
  server.AddFile("a%25b/probe.txt", "");
  struct Case {
    const char* name;
    std::function<void(UpdateReportTest&)> setup;
    const char* caption;
    std::string text;
    bool whole;  // the whole text, else its beginning
    std::string webAddress = "";
    std::string securityServers = "";
  };
  const Case cases[] = {
      {"modules installed", [](UpdateReportTest& t) { t.Configure("bf2", "game"); }, "Finished With Update",
       "Finished with update.", true},
      {"nothing to update", [](UpdateReportTest&) {}, "No New Updates",
       "No new updates needed.  All versions are up to date.", true},
      {"timed out", [](UpdateReportTest& t) { t.server.Script("downloads/rvgame.htm", "silent"); },
       "Download Timeout", "ERROR:  The attempt to download \"" + retiredUrl + "\" failed because", false},
      {"bad header", [](UpdateReportTest& t) { WriteFile(t.Served("rvgame.htm"), "<html>\n"); },
       "Download Corrupted",
       "The global config file was corrupted during download. Please insure that you have a good connection "
       "to "
       "the Internet and that there are no security applications or other restrictions that are interfering "
       "with RVSetup's ability to download files from our update servers.",
       true},
      {"self-update failed",
       [](UpdateReportTest& t) {
         const std::string letter = test_platform::LetterText();
         t.Publish(GameManifest("bf2", "Battlefield 2") + "setup " + letter + " " +
                   std::to_string(t.Config().GetOwnVersion() + 1) + " " + Path(kRecordArguments) + "\n");
         std::string config = ReadFile(t.Served("rvgame.htm"));
         const size_t at = config.find("<p> rvsetup_md5 " + letter + " ") + 18;
         config.replace(at, 32, std::string(32, '0'));
         WriteFile(t.Served("rvgame.htm"), config);
       },
       "Update Error",
       std::string("ERROR:  Cannot update to the latest version of RVSetup.  Please visit ") +
           kDefaultWebAddress +
           " and re-download rvsetup.\nThe MD5 of the Downloaded RVSetup is incorrect; not updating...",
       true},
      {"version retired", [](UpdateReportTest& t) { t.server.Script("downloads/rvgame.htm", "status=301"); },
       "Update Error",
       "ERROR:  This version of RVSetup is no longer supported.  Please visit https://mirror.example/ravelor "
       "and "
       "download the latest version.\nERROR:  The update server answered \"" +
           retiredUrl + "\" with a permanent redirect.",
       true, "https://mirror.example/ravelor"},
      {"module digest mismatch",
       [](UpdateReportTest& t) {
         t.Configure("bf2", "mismatch");
         std::string security = ReadFile(t.Served("bf2/rvsecsv.htm"));
         const size_t line = security.find("<p> F C " + test_platform::LetterText() + " 2345 ");
         security.replace(security.find(' ', line + 15) + 1, 32, std::string(32, 'A'));
         WriteFile(t.Served("bf2/rvsecsv.htm"), security);
       },
       "MD5 Mismatch", "HTM MD5s do not match security information.  Please try updating again later.", true},
      {"a game skipped",
       [](UpdateReportTest& t) {
         const std::string letter = test_platform::LetterText();
         t.Publish("game bf2 \"Battlefield 2\" " + letter + "\nunsupported bf2 " + letter + " C 2345\n");
         t.Configure("bf2", "skipped");
       },
       "Update Incomplete", "Finished with update, but not every game was updated.\nThe game \"bf2\" in ",
       false},
      {"configuration without lines", [](UpdateReportTest& t) { WriteFile(t.Served("rvgame.htm"), ""); },
       "Error", "Error #0108: Global config has no lines in it.", true},
      {"text with percent signs", [](UpdateReportTest&) {}, "Error",
       "Error #0100: ERROR: The update attempt failed because the file \"" + percentServer +
           "downloads/rvgame.htm\" is missing on the update servers.  Please try again later.",
       true, "", percentServer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.setup(*this);
    std::optional<EnvOverride> web, servers;
    if (!c.webAddress.empty()) web.emplace("RVSETUP_WEB_ADDRESS", c.webAddress);
    if (!c.securityServers.empty()) servers.emplace("RVSETUP_SECURITY_SERVERS", c.securityServers);
    SeenMessage seen;
    wxTEST_DIALOG(PressUpdate(), RecordMessage(&seen, frame));
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.caption, c.caption);
    if (c.whole) {
      EXPECT_EQ(Flat(seen.text), Flat(wxString::FromUTF8(c.text)));
    } else {
      EXPECT_EQ(Flat(seen.text).rfind(Flat(wxString::FromUTF8(c.text)), 0), 0u) << Flat(seen.text);
    }
    EXPECT_TRUE(seen.parentIsProgressDialog);
    // A run that went through hides the dialog first; a failure is shown over it.
    const bool success = std::string(c.caption) == "Finished With Update" ||
                         std::string(c.caption) == "No New Updates" ||
                         std::string(c.caption) == "Update Incomplete";
    EXPECT_EQ(seen.parentShown, !success);
    EXPECT_EQ(frame->m_progressDialog, nullptr);
  }
  EXPECT_EQ(Names(systemTemp.path()), std::set<std::string>());
}

TEST_F(UpdateReportTest, ListShowsWhatIsInstalledAfterTheRun) {
  Fresh();
  Configure("bf2", "game");
  frame->RefreshGameList();
  ASSERT_EQ(frame->m_listCtrl->GetItemCount(), 1);
  const wxString before = frame->m_listCtrl->GetItemText(0, 2);
  SeenMessage seen;
  wxTEST_DIALOG(PressUpdate(), RecordMessage(&seen, frame));
  EXPECT_EQ(seen.caption, "Finished With Update");
  const wxString after = frame->m_listCtrl->GetItemText(0, 2);
  EXPECT_NE(after, before);
  EXPECT_NE(after.Find("v2.345"), wxNOT_FOUND) << after.utf8_string();
}

TEST_F(UpdateReportTest, QuietRunShowsNothingAndKeepsTheList) {
  Fresh();
  const std::string game = Configure("bf2", "game");
  Config().quiet = true;
  frame->m_listCtrl->InsertItem(0, "untouched row");
  EXPECT_NO_DIALOG(PressUpdate());
  EXPECT_EQ(frame->m_listCtrl->GetItemCount(), 1);
  EXPECT_EQ(frame->m_listCtrl->GetItemText(0), "untouched row");
  EXPECT_EQ(frame->m_progressDialog, nullptr);
  EXPECT_EQ(ReadFile(game + test_platform::Here("rv/rvcl.so")), ReadFile(Path(kClient2345)));
}

TEST_F(UpdateReportTest, CancelDuringASlowDownloadEndsTheRun) {
  Fresh();
  const std::string game = Configure("bf2", "game");
  const std::string page = test_platform::Here("kc002345.htm");
  server.Script("downloads/bf2/" + page, "chunk=256 slow=100");
  // Presses the progress dialog's Cancel button once the page is coming in.
  bool pressed = false;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    wxGenericProgressDialog* dialog = frame->m_progressDialog;
    if (pressed || !dialog || dialog->GetMessage() != "Downloading " + page) return;
    auto* cancel = wxDynamicCast(dialog->FindWindow(wxID_CANCEL), wxButton);
    if (!cancel) return;
    pressed = true;
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
  });
  timer.Start(20);
  SeenMessage seen;
  wxTEST_DIALOG(PressUpdate(), RecordMessage(&seen, frame));
  timer.Stop();
  EXPECT_TRUE(pressed);
  EXPECT_EQ(seen.caption, "Update Canceled");
  EXPECT_EQ(Flat(seen.text), "Update canceled.");
  EXPECT_TRUE(seen.parentShown);
  EXPECT_FALSE(fs::exists(game + test_platform::Here("rv/rvcl.so")));
  EXPECT_EQ(Names(systemTemp.path()), std::set<std::string>());
}

// The engine's fixed waits keep the window answering: during the pause
// before a module the Cancel button is clicked (the click queued as the
// system queues it) and so are Update, Add a Game and Remove Game. The
// click is handled while the pause lasts, the pause keeps its length, the
// run ends as canceled after it, and the other tools start nothing.
TEST_F(UpdateReportTest, CancelDuringAWaitIsHandledAndEndsTheRun) {
  Fresh();
  const std::string game = Configure("bf2", "game");
  const wxString pause = "The client for \"bf2\" is updating";
  bool clicked = false;
  bool canceledDuringPause = false;
  bool toolsOffDuringPause = true;
  duringWait = [&](Timing::ms) {
    wxGenericProgressDialog* dialog = frame->m_progressDialog;
    if (!dialog || dialog->GetMessage() != pause) return;
    toolsOffDuringPause = toolsOffDuringPause && !frame->m_toolBar->GetToolEnabled(ID_TOOL_UPDATE) &&
                          !frame->m_toolBar->GetToolEnabled(ID_TOOL_ADDGAME) &&
                          !frame->m_toolBar->GetToolEnabled(ID_TOOL_REMOVEGAME);
    if (clicked) {
      canceledDuringPause = canceledDuringPause || dialog->WasCancelled();
      return;
    }
    clicked = true;
    auto* cancel = wxDynamicCast(dialog->FindWindow(wxID_CANCEL), wxButton);
    ASSERT_NE(cancel, nullptr);
    auto* click = new wxCommandEvent(wxEVT_BUTTON, wxID_CANCEL);
    click->SetEventObject(cancel);
    Queue(cancel->GetEventHandler(), click);
    for (const int tool : {ID_TOOL_UPDATE, ID_TOOL_ADDGAME, ID_TOOL_REMOVEGAME})
      Queue(frame->GetEventHandler(), new wxCommandEvent(wxEVT_TOOL, tool));
  };
  SeenMessage seen;
  wxTEST_DIALOG(PressUpdate(), RecordMessage(&seen, frame));
  duringWait = nullptr;
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(canceledDuringPause);
  EXPECT_TRUE(toolsOffDuringPause);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(seen.caption, "Update Canceled");
  EXPECT_EQ(Flat(seen.text), "Update canceled.");
  // The security information's pause and the module's, each whole.
  EXPECT_EQ(Waited(), 2000);
  EXPECT_FALSE(fs::exists(game + test_platform::Here("rv/rvcl.so")));
  EXPECT_EQ(PageRequests(), 0);
  EXPECT_TRUE(frame->m_toolBar->GetToolEnabled(ID_TOOL_UPDATE));
  EXPECT_EQ(frame->m_progressDialog, nullptr);
  EXPECT_EQ(Names(systemTemp.path()), std::set<std::string>());
}

// While another copy holds the run lock, Update waits for it with the window
// answering: what is queued for the window is handled, and Quit gives the
// wait up and closes the window, without a question or a message.
TEST_F(UpdateReportTest, QuitDuringTheRunLockWaitClosesTheWindow) {
  Fresh();
  RunLock other;
  ASSERT_TRUE(other.Acquire(kRunLockFileName, Timing::ms(0)));
  bool handledWhileWaiting = false;
  int slices = 0;
  duringWait = [&](Timing::ms) {
    if (++slices != 3) return;
    frame->CallAfter([&] { handledWhileWaiting = true; });
    Queue(frame->GetEventHandler(), new wxCommandEvent(wxEVT_TOOL, ID_TOOL_QUIT));
  };
  const wxWeakRef<RVSetupFrm> window(frame);
  EXPECT_NO_DIALOG(PressUpdate());
  duringWait = nullptr;
  ProcessEvents();
  EXPECT_TRUE(handledWhileWaiting);
  EXPECT_FALSE(window);
  frame = nullptr;
  // Given up at once, long before the ten seconds.
  EXPECT_LT(Waited(), 1000);
  EXPECT_TRUE(server.Targets().empty());
}

// The window's close box during a run's wait: the run is stopped at its next
// check and the window goes once it has ended, with no result message.
TEST_F(UpdateReportTest, CloseDuringARunsWaitStopsTheRunThenCloses) {
  Fresh();
  const std::string game = Configure("bf2", "game");
  bool closed = false;
  duringWait = [&](Timing::ms) {
    if (closed || !frame->m_progressDialog) return;
    closed = true;
    auto* close = new wxCloseEvent(wxEVT_CLOSE_WINDOW, frame->GetId());
    close->SetEventObject(frame);
    close->SetCanVeto(true);
    Queue(frame->GetEventHandler(), close);
  };
  const wxWeakRef<RVSetupFrm> window(frame);
  EXPECT_NO_DIALOG(PressUpdate());
  duringWait = nullptr;
  ProcessEvents();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(window);
  frame = nullptr;
  // Stopped after the security information's pause, before any module.
  EXPECT_EQ(Waited(), 1000);
  EXPECT_EQ(PageRequests(), 0);
  EXPECT_FALSE(fs::exists(game + "rv"));
  EXPECT_EQ(Names(systemTemp.path()), std::set<std::string>());
}

TEST_F(UpdateReportTest, ProgressDialogKeepsItsSizeWhateverItsTextSays) {
  m_progress = CreateUpdateProgressDialog(frame);
  frame->m_progressDialog = m_progress;
  struct Step {
    const char* name;
    int percent;
    std::string text;
  };
  // Texts of a run, shorter and longer than the first one, the last longer
  // than the dialog is wide: the dialog keeps the size it was made with
  // rather than fitting itself around its text.
  const Step steps[] = {
      {"as made", -1, ""},
      {"empty text", 5, ""},
      {"a download", 10, "Downloading kc002345.htm"},
      {"a section", 40, "The client for \"bf2\" is updating"},
      {"a long text", 60, "Downloading " + std::string(120, 'x') + ".htm"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.percent >= 0) {
      EXPECT_TRUE(frame->ReportProgress(step.percent, step.text));
    }
    ProcessEvents();
    // The whole window, border and title bar included (its inside is smaller
    // by what the system draws around it).
    EXPECT_EQ(m_progress->GetSize(), wxSize(500, 230));
#ifdef _WIN32
    RECT rect;
    ASSERT_TRUE(::GetWindowRect(m_progress->GetHWND(), &rect));
    EXPECT_EQ(wxSize(rect.right - rect.left, rect.bottom - rect.top), wxSize(500, 230));
#endif
  }
  frame->m_progressDialog = nullptr;
}

TEST(ResultMessage, StalledTransferAndFormattedCodes) {
  const UpdateResultMessage stalled = MessageForResult(UpdateResult::TransferStalled, "stalled text", "w");
  EXPECT_EQ(stalled.caption, "Download Timeout");
  EXPECT_EQ(stalled.text, "stalled text");
  EXPECT_EQ(MessageStyle(stalled.kind), wxOK | wxICON_INFORMATION);
  const UpdateResultMessage other = MessageForResult(142, "100% of 5%d %s", "w");
  EXPECT_EQ(other.caption, "Error");
  EXPECT_EQ(other.text, "Error #0142: 100% of 5%d %s");
  EXPECT_EQ(MessageStyle(other.kind), wxOK | wxICON_ERROR);
  EXPECT_EQ(MessageForResult(12345, "", "w").text, "Error #12345: ");
}

}  // namespace

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
