/*
 * Drives the removal of a game from the main window's toolbar through the confirmation dialog to
 * the saved list. The fixture writes three entries to "rvuser.htm", loads them and shows them; a
 * test then selects rows, sends the tool's event and answers the dialogs in expectations.
 * Afterwards it compares three places that must agree: the rows of the window, the configured
 * games and the file. Failed saves and a held run lock are covered too, the latter on a simulated
 * clock.
 */
#include "game_dialog_fixture.h"

#include <filesystem>
#include <memory>

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

#include "base/event_yield.h"
#include "base/run_lock.h"
#include "config/global_config.h"
#include "expect_dialog.h"
#include "gui/remove_game_dlg.h"
#include "gui/rvsetup_frm.h"
#include "label_room.h"
#include "logic/run_lock_logic.h"
#include "support/scoped_timing.h"
#include "support/temp_dir.h"
#include "support/test_platform.h"

namespace fs = std::filesystem;

namespace {

// Three entries of the user's list, in the system's own form of a path.
const std::string kA = test_platform::AbsolutePath("/g/a/");
const std::string kB = test_platform::AbsolutePath("/g/b/");
const std::string kC = test_platform::AbsolutePath("/g/c/");
// Written with plain "\n", while a save ends lines with the platform's kLineEnd. It is built from
// the three paths above, so it must stay below them.
const std::string kSaved = "<p> game bf2 " + kA + "\n<p> game bf2 " + kB + "\n<p> game bf2 " + kC + "\n";

// The main window listing three entries of the user's list, read from
// "rvuser.htm" in the test's own directory.
class RemoveGameTest : public GameDialogTest {
 protected:
  // The order matters: the file must exist before it is loaded, and the games must be loaded
  // before the refresh that turns them into rows.
  void SetUp() override {
    GameDialogTest::SetUp();
    Support("bf2", "Battlefield 2", {Here()}, "");
    WriteFile("rvuser.htm", kSaved);
    Config().LoadUserGameList("rvuser.htm");
    MakeFrame()->RefreshGameList();
  }

  // Adds the row to the selection without clearing the others, so two calls leave two rows
  // selected.
  void Select(long row) {
    frame_->m_listCtrl->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  // The event is processed at once, so when this returns the dialog has been answered and its
  // consequences can be checked.
  void UseTool(const ExpectDialog<RemoveGameDlg>& expectation) {
    wxCommandEvent click(wxEVT_TOOL, ID_TOOL_REMOVEGAME);
    wxTEST_DIALOG(frame_->GetEventHandler()->ProcessEvent(click), expectation);
  }
  // The paths as the window shows them, from column 1. ConfiguredPaths gives those in the
  // configuration, so a test can tell when the two drift apart.
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (long row = 0; row < frame_->m_listCtrl->GetItemCount(); ++row)
      paths.push_back(frame_->m_listCtrl->GetItemText(row, 1).utf8_string());
    return paths;
  }
  std::vector<std::string> ConfiguredPaths() {
    std::vector<std::string> paths;
    for (const auto& game : Config().configuredGames) paths.push_back(game->path);
    return paths;
  }
};

}  // namespace

TEST_F(RemoveGameTest, ControlsWithTheirPlacesAndFonts) {
  Select(0);
  UseTool(ExpectDialog<RemoveGameDlg>([this](RemoveGameDlg* dialog) {
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_EQ(dialog->GetId(), 1);
    EXPECT_EQ(dialog->GetTitle(), "Remove a Game");
    EXPECT_EQ(dialog->GetParent(), frame_);
    EXPECT_EQ(dialog->GetSize(), wxSize(391, 155));
    EXPECT_EQ(dialog->GetWindowStyleFlag() & kRemoveGameDlgStyle, kRemoveGameDlgStyle);
    struct Control {
      wxWindow* window;
      int id;
      const char* name;
      const char* label;
      wxPoint position;
      wxSize size;
    };
    // Listed in the order of the dialog's children, since the loop below walks both in step. A
    // control added to the dialog needs its entry at the same place here.
    const Control controls[] = {
        {dialog->m_confirmText,
         1004,
         "RemoveGameConfirmText",
         "Are you sure you want to remove this game from the list?",
         {16, 28},
         wxDefaultSize},
        {dialog->m_removeButton, 1001, "RemoveGameButton", "Remove Game", {240, 88}, {75, 25}},
        {dialog->m_cancelButton, 1006, "m_cancelButton", "Cancel", {88, 88}, {75, 25}},
    };
    const wxWindowList& children = dialog->GetChildren();
    EXPECT_EQ(children.size(), std::size(controls));
    auto child = children.begin();
    for (const Control& c : controls) {
      SCOPED_TRACE(c.id);
      EXPECT_EQ(*child++, c.window);
      EXPECT_EQ(c.window->GetId(), c.id);
      EXPECT_EQ(c.window->GetName(), c.name);
      EXPECT_EQ(c.window->GetLabel(), c.label);
      EXPECT_EQ(c.window->GetPosition(), c.position);
      // wxDefaultSize in the table means that the size is not checked; the question's extent
      // depends on how its font is drawn.
      if (c.size != wxDefaultSize) {
        EXPECT_EQ(c.window->GetSize(), c.size);
      }
      EXPECT_EQ(c.window->GetFont().GetFaceName(), "Tahoma");
      EXPECT_EQ(c.window->GetFont().GetPointSize(), 8);
    }
    return wxID_CANCEL;
  }));
}

TEST_F(RemoveGameTest, LabelsFitTheirControlsInTheirFont) {
  // Created directly and never shown: measuring the labels needs the controls and their fonts, not
  // a modal loop.
  RemoveGameDlg dialog;
  ASSERT_TRUE(
      dialog.Create(frame_, 1, "Remove a Game", wxDefaultPosition, wxDefaultSize, kRemoveGameDlgStyle));
  using label_room::Label;
  // A button 75 px wide leaves its label 75 - 2 * 2 = 71 px. The question starts at x = 16, so it
  // may take the dialog's client width less 32.
  const std::vector<Label> labels = {
      {"question", dialog.m_confirmText, label_room::TextRoom(dialog.m_confirmText)},
      {"Remove Game", dialog.m_removeButton, label_room::ButtonRoom(dialog.m_removeButton)},
      {"Cancel", dialog.m_cancelButton, label_room::ButtonRoom(dialog.m_cancelButton)},
  };
  if (!label_room::FaceAtHand(dialog.m_removeButton->GetFont()))
    GTEST_SKIP() << "no font \"Tahoma\" on this system; with the one drawn instead:\n"
                 << label_room::Widths(labels);
  EXPECT_EQ(label_room::Overflows(labels), "");
}

TEST_F(RemoveGameTest, NothingSelectedSaysSoAndOpensNoDialog) {
  wxCommandEvent click(wxEVT_TOOL, ID_TOOL_REMOVEGAME);
  wxTEST_DIALOG(frame_->GetEventHandler()->ProcessEvent(click),
                ExpectMessage("No Game Selected", "You must select a game to remove first", frame_));
  EXPECT_EQ(ConfiguredPaths().size(), 3u);
}

TEST_F(RemoveGameTest, RemovesTheTopmostSelectedRowAndSaves) {
  // The lower row is selected first, so that taking the first one selected would remove kC. The
  // expected result, kA and kC, shows that the position in the list decides.
  Select(2);
  Select(1);
  // The weak reference turns null when the dialog is deleted, so it can be tested afterwards
  // without touching freed memory.
  wxWeakRef<RemoveGameDlg> shown;
  UseTool(ExpectDialog<RemoveGameDlg>([&](RemoveGameDlg* dialog) {
    shown = dialog;
    Click(dialog, ID_REMOVEGAME_REMOVE);
    return wxID_CANCEL;
  }));
  // Either state will do: already deleted, or waiting for the application to delete it when idle.
  EXPECT_TRUE(!shown || wxTheApp->IsScheduledForDestruction(shown));
  EXPECT_EQ(Paths(), (std::vector<std::string>{kA, kC}));
  EXPECT_EQ(ConfiguredPaths(), (std::vector<std::string>{kA, kC}));
  const std::string end = test_platform::kLineEnd;
  EXPECT_EQ(ReadFile("rvuser.htm"), "<p> game bf2 " + kA + end + "<p> game bf2 " + kC + end);
}

TEST_F(RemoveGameTest, CancelAndTheCloseBoxRemoveAndWriteNothing) {
  fs::remove("rvuser.htm");  // any write would bring it back
  Select(0);
  // Row 0 is selected once for both rounds. The first round must therefore leave the list and its
  // selection alone, or the second would find nothing selected and open no dialog.
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox);
    wxWeakRef<RemoveGameDlg> shown;
    UseTool(ExpectDialog<RemoveGameDlg>([&](RemoveGameDlg* dialog) {
      shown = dialog;
      if (closeBox)
        dialog->Close();
      else
        Click(dialog, ID_REMOVEGAME_CANCEL);
      return wxID_CANCEL;
    }));
    EXPECT_TRUE(!shown || wxTheApp->IsScheduledForDestruction(shown));
    EXPECT_EQ(Paths().size(), 3u);
    EXPECT_EQ(ConfiguredPaths().size(), 3u);
    EXPECT_FALSE(FileExists("rvuser.htm"));
  }
}

TEST_F(RemoveGameTest, AFailedSaveIsReportedAndTheListShowsWhatIsSaved) {
  // A directory in the file's place: nothing can be renamed onto it, and
  // nothing read from it.
  fs::remove("rvuser.htm");
  fs::create_directory("rvuser.htm");
  Select(0);
  wxWeakRef<RemoveGameDlg> shown;
  wxCommandEvent click(wxEVT_TOOL, ID_TOOL_REMOVEGAME);
  // The expectations are met in the order given: first the removal dialog, then the error message.
  // The message has the dialog as its parent, so the dialog must still exist while the failure is
  // reported.
  wxTEST_DIALOG(
      frame_->GetEventHandler()->ProcessEvent(click), ExpectDialog<RemoveGameDlg>([&](RemoveGameDlg* dialog) {
        shown = dialog;
        Click(dialog, ID_REMOVEGAME_REMOVE);
        return wxID_CANCEL;
      }),
      ExpectDialog<ShownMessage>([&](ShownMessage* message) {
        EXPECT_EQ(MessageCaption(message), "Game List not Saved");
        // Only the beginning is compared, because the reason in the parentheses is left open.
        EXPECT_TRUE(MessageText(message).StartsWith("ERROR:  Cannot save the game list to \"rvuser.htm\" ("));
        ExpectMessageParent(message, shown);
        return wxID_OK;
      }));
  // The window shows what the file holds: nothing could be read back.
  EXPECT_TRUE(Paths().empty());
  EXPECT_TRUE(ConfiguredPaths().empty());
}

// While the removal waits for another copy's run lock, the window handles
// events (the wait runs the event yield): Remove clicked again, Cancel and
// the close box arriving then remove nothing more and do not end the dialog
// under the save. The lock stays held: the one removal is not saved.
TEST_F(RemoveGameTest, ClicksDuringTheRunLockWaitDoNothing) {
  // Takes the lock without waiting and keeps it for the whole test, so the removal can only run
  // into its time limit.
  RunLock other;
  ASSERT_TRUE(other.Acquire(kRunLockFileName, Timing::ms(0)));
  const auto previousYield = SetEventYield([] { wxTheApp->Yield(true); });
  Timing timing;
  long long waited = 0;
  RemoveGameDlg* saving = nullptr;
  // Replaces real sleeping: the time asked for is merely added up, so the long wait passes at
  // once.
  timing.sleep = [&](Timing::ms d) {
    waited += d.count();
    // The equality holds for a single call, after three slices, so the clicks are queued once and
    // in the middle of the wait. It relies on the wait sleeping in steps of kEventYieldSlice.
    if (!saving || waited != 3 * kEventYieldSlice.count()) return;
    for (const int id : {ID_REMOVEGAME_REMOVE, ID_REMOVEGAME_CANCEL}) {
      auto* click = new wxCommandEvent(wxEVT_BUTTON, id);
      // QueueEvent takes ownership of the event, which is why it is allocated with new and not
      // deleted here.
      saving->GetEventHandler()->QueueEvent(click);
    }
    auto* close = new wxCloseEvent(wxEVT_CLOSE_WINDOW, saving->GetId());
    close->SetEventObject(saving);
    // A close event that can be vetoed lets the dialog refuse to close while the save is running.
    close->SetCanVeto(true);
    saving->GetEventHandler()->QueueEvent(close);
  };
  ScopedTiming scoped(timing);
  Select(0);
  wxWeakRef<RemoveGameDlg> shown;
  wxCommandEvent click(wxEVT_TOOL, ID_TOOL_REMOVEGAME);
  wxTEST_DIALOG(frame_->GetEventHandler()->ProcessEvent(click),
                ExpectDialog<RemoveGameDlg>([&](RemoveGameDlg* dialog) {
                  shown = dialog;
                  saving = dialog;
                  Click(dialog, ID_REMOVEGAME_REMOVE);
                  // Not gone under the save: it ends only afterwards.
                  EXPECT_TRUE(shown);
                  return wxID_CANCEL;
                }),
                ExpectDialog<ShownMessage>([&](ShownMessage* message) {
                  EXPECT_EQ(MessageCaption(message), kRunLockHeldCaption);
                  return wxID_OK;
                }));
  SetEventYield(previousYield);
  // The whole wait, and the queued events were handled during it.
  EXPECT_EQ(waited, 10000);
  EXPECT_EQ(Paths(), (std::vector<std::string>{kA, kB, kC}));
  EXPECT_EQ(ConfiguredPaths(), (std::vector<std::string>{kA, kB, kC}));
  // Still byte for byte the text of the set-up, "\n" line ends included.
  EXPECT_EQ(ReadFile("rvuser.htm"), kSaved);
  EXPECT_TRUE(frame_->m_toolBar->GetToolEnabled(ID_TOOL_REMOVEGAME));
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
