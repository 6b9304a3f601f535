/*
 * Drives the Add a Game dialog in process, by itself and then through the main window's tool. The
 * fixture fills a configuration with four supported games and makes directories for two install
 * paths; the tests then pick an item, set the path box and send button events as a user would.
 * Results are read from the controls, the configuration shared through the session, and
 * "rvuser.htm" in the test's own directory. The dialog changes only memory, while the window that
 * opened it saves the list, so the tool tests check the file and the dialog tests check that there
 * is none.
 */
#include "game_dialog_fixture.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "base/event_yield.h"
#include "base/run_lock.h"
#include "config/global_config.h"
#include "expect_dialog.h"
#include "gui/add_game_dlg.h"
#include "gui/rvsetup_frm.h"
#include "label_room.h"
#include "logic/run_lock_logic.h"
#include "support/scoped_timing.h"
#include "support/test_platform.h"
#include "support/update_server.h"

namespace fs = std::filesystem;

namespace {

// No hint or chooser yields this path, so finding it still in the box shows that the box was left
// alone.
const char kTyped[] = "/typed/by/the/user";
const std::string kSep(1, test_platform::kSeparator);

// Supported games in list order: "Alpha" (no hint here), "Battlefield 2"
// (hinted at $RVTEST_GAMES/bf2), "Other Only" (another platform only) and
// "Anywhere" (no platforms). Each test works in its own directory.
class AddGameTest : public GameDialogTest {
 protected:
  // "Other Only" gets W unless this platform is W, and then K, so it is foreign wherever the tests
  // run. The directories "bf2" and "two" are real because the dialog refuses a path that does not
  // exist.
  void SetUp() override {
    GameDialogTest::SetUp();
    const std::string here = Here();
    Support("alpha", "Alpha", {here}, "");
    Support("bf2", "Battlefield 2", {"W", here}, "$RVTEST_GAMES" + kSep + "bf2");
    Support("other", "Other Only", {here == "W" ? "K" : "W"}, "/other");
    Support("any", "Anywhere", {}, "");
    fs::create_directories(games_ + kSep + "bf2");
    fs::create_directories(games_ + kSep + "two");
  }
  // The dialog goes before the base class destroys the frame, its parent. One that has closed
  // itself is already waiting for deletion and is left to the event processing there.
  void TearDown() override {
    if (dialog_ && !Closed()) dialog_->Destroy();
    GameDialogTest::TearDown();
  }

  // Makes the main window too, since the dialog needs it as parent; the frame is never shown.
  AddGameDlg* MakeDialog() {
    MakeFrame();
    dialog_ = new AddGameDlg(session_, frame_, 1, "Add a Game");
    return dialog_;
  }
  // SetSelection sends no event, so the choice event that a user's pick would cause is sent by
  // hand. Items count only the games offered here: 0 is "Alpha" and 1 is "Battlefield 2".
  void Choose(int item) {
    dialog_->m_gameChoice->SetSelection(item);
    wxCommandEvent event(wxEVT_CHOICE, ID_ADDGAME_CHOICE);
    event.SetInt(item);
    dialog_->GetEventHandler()->ProcessEvent(event);
  }
  void Click(int id) { GameDialogTest::Click(dialog_, id); }
  // Gone, or on its way (dialogs destroy themselves).
  bool Closed() const { return !dialog_ || wxTheApp->IsScheduledForDestruction(dialog_); }

  // The games' directory as this system writes paths.
  const std::string games_ = dir_.path() + kSep + "games";
  // Declared after games_, whose value it takes; members are initialised in the order of
  // declaration.
  EnvOverride gamesVariable_{"RVTEST_GAMES", games_};
  // Turns null by itself when the dialog is deleted, which lets Closed be asked at any time.
  wxWeakRef<AddGameDlg> dialog_;
};

}  // namespace

TEST_F(AddGameTest, ControlsInTabOrderWithTheirPlacesAndFonts) {
  AddGameDlg* dialog = MakeDialog();
  EXPECT_EQ(dialog->GetName(), "dialog");
  EXPECT_EQ(dialog->GetId(), 1);
  EXPECT_EQ(dialog->GetTitle(), "Add a Game");
  EXPECT_EQ(dialog->GetParent(), frame_);
  EXPECT_EQ(dialog->GetSize(), wxSize(420, 155));
  // Only the bits of the dialog's own style are compared, as the library may add others.
  EXPECT_EQ(dialog->GetWindowStyleFlag() & kAddGameDlgStyle, kAddGameDlgStyle);
  EXPECT_FALSE(dialog->GetWindowStyleFlag() & wxRESIZE_BORDER);

  struct Control {
    wxWindow* window;
    int id;
    const char* name;
    const char* label;
    wxPoint position;
    wxSize size;  // wxDefaultSize: natural
    bool tahoma;
  };
  const Control controls[] = {
      {dialog->m_pathText, 1008, "AddGamePath", "", {96, 48}, {233, 19}, true},
      {dialog->m_cancelButton, 1006, "AddGameCancelButton", "Cancel", {88, 88}, {75, 25}, true},
      {dialog->m_pathLabel, 1005, "AddGamePathLabel", "Game Path:", {16, 48}, wxDefaultSize, true},
      {dialog->m_browseButton, 1009, "button", "&Browse", {330, 45}, wxDefaultSize, false},
      {dialog->m_gameLabel, 1004, "AddGameLabel", "Game:", {32, 16}, wxDefaultSize, true},
      {dialog->m_gameChoice, 1003, "AddGameChoice", "", {96, 16}, {200, 21}, true},
      {dialog->m_addButton, 1001, "AddGameChoice", "Add Game", {240, 88}, {75, 25}, true},
  };
  const wxWindowList& children = dialog->GetChildren();
  ASSERT_EQ(children.size(), std::size(controls));
  auto child = children.begin();
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(c.window, nullptr);
    EXPECT_EQ(*child++, c.window);  // creation order is tab order
    EXPECT_EQ(c.window->GetId(), c.id);
    EXPECT_EQ(c.window->GetName(), c.name);
    if (c.window != dialog->m_gameChoice) {
      EXPECT_EQ(c.window->GetLabel(), c.label);
    }
    EXPECT_EQ(c.window->GetPosition(), c.position);
    if (c.size != wxDefaultSize) {
      EXPECT_EQ(c.window->GetSize(), c.size);
    }
    // One comparison covers both cases: with tahoma false, the font must differ from 8 point
    // Tahoma in size or face.
    EXPECT_EQ(c.window->GetFont().GetPointSize() == 8 && c.window->GetFont().GetFaceName() == "Tahoma",
              c.tahoma);
  }
  EXPECT_EQ(dialog->m_gameLabel->GetHelpText(), "Game");
  EXPECT_EQ(dialog->m_gameChoice->GetToolTipText(), "Select the game you want to add");
  EXPECT_EQ(dialog->m_gameChoice->GetHelpText(), "Select the game you want to add");
  EXPECT_EQ(dialog->m_pathText->GetValue(), "");

  // The games of this platform in list order, with their records.
  wxChoice* choice = dialog->m_gameChoice;
  EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
  // Two of the four supported games remain: "Other Only" belongs to another platform and
  // "Anywhere" lists none.
  ASSERT_EQ(choice->GetCount(), 2u);
  const GlobalConfig& config = Config();
  EXPECT_EQ(choice->GetString(0), "Alpha");
  // Each item carries the address of the configuration's own record, not of a copy, so the
  // pointers themselves are compared.
  EXPECT_EQ(choice->GetClientData(0), config.FindGame("alpha"));
  EXPECT_EQ(choice->GetString(1), "Battlefield 2");
  EXPECT_EQ(choice->GetClientData(1), config.FindGame("bf2"));
}

TEST_F(AddGameTest, LabelsFitTheirControlsInTheirFont) {
  AddGameDlg* dialog = MakeDialog();
  // A label beside a field has the room up to the field.
  const auto besides = [](const wxWindow* label, const wxWindow* field) {
    // With the positions tested above, the game label has 96 - 32 = 64 pixels and the path label
    // 96 - 16 = 80.
    return field->GetPosition().x - label->GetPosition().x;
  };
  using label_room::Label;
  const std::vector<Label> labels = {
      {"game label", dialog->m_gameLabel, besides(dialog->m_gameLabel, dialog->m_gameChoice)},
      {"path label", dialog->m_pathLabel, besides(dialog->m_pathLabel, dialog->m_pathText)},
      {"Add Game", dialog->m_addButton, label_room::ButtonRoom(dialog->m_addButton)},
      {"Cancel", dialog->m_cancelButton, label_room::ButtonRoom(dialog->m_cancelButton)},
  };
  // Widths measured in a substitute font say nothing about Tahoma, so the test is skipped and
  // prints them instead of failing.
  if (!label_room::FaceAtHand(dialog->m_addButton->GetFont()))
    GTEST_SKIP() << "no font \"Tahoma\" on this system; with the one drawn instead:\n"
                 << label_room::Widths(labels);
  EXPECT_EQ(label_room::Overflows(labels), "");
}

TEST_F(AddGameTest, ChoosingAGameProposesItsPath) {
  AddGameDlg* dialog = MakeDialog();
  // A path is already in the box, so the test also shows that a new choice replaces what was
  // typed.
  dialog->m_pathText->SetValue(kTyped);
  Choose(1);
  // The variable in the hint is expanded and a separator is added at the end, which the hint
  // itself does not have.
  EXPECT_EQ(dialog->m_pathText->GetValue(), games_ + kSep + "bf2" + kSep);
  // A game without a hint here empties the box.
  Choose(0);
  EXPECT_EQ(dialog->m_pathText->GetValue(), "");
}

TEST_F(AddGameTest, BrowseTakesTheChosenDirectory) {
  AddGameDlg* dialog = MakeDialog();
  const wxString chosen = wxString::FromUTF8(games_ + kSep + "two");
  // Cancel comes first and must leave the typed path, although the chooser was given another
  // directory in both rounds.
  for (const bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    dialog->m_pathText->SetValue(kTyped);
    wxString reported;
    wxTEST_DIALOG(Click(ID_ADDGAME_BROWSE), ExpectDialog<wxDirDialog>([&](wxDirDialog* chooser) {
                    EXPECT_EQ(chooser->GetMessage(), "Game Install Path");
                    EXPECT_TRUE(chooser->GetWindowStyleFlag() & wxDD_DIR_MUST_EXIST);
                    chooser->SetPath(chosen);
                    reported = chooser->GetPath();
                    return confirm ? wxID_OK : wxID_CANCEL;
                  }));
    // The native chooser reports a directory only once really shown; the
    // box takes whatever it reports on OK.
    EXPECT_EQ(dialog->m_pathText->GetValue(), confirm ? reported : wxString(kTyped));
  }
}

TEST_F(AddGameTest, EachRefusalSaysWhyAndKeepsTheDialogAsItWas) {
  // Stored with a separator at its end, while the "already configured" case below types the same
  // path without one. The duplicate is found only if the typed path is completed before it is
  // compared.
  Config().AddConfiguredGame(std::make_unique<ConfiguredGame>("bf2", games_ + kSep + "two" + kSep));
  const std::string missing = games_ + kSep + "missing";
  const std::string lineBreak = games_ + kSep + "a\nb";
#ifndef _WIN32  // Windows allows no line break in a file name
  // The directory has to exist, or the refusal would be for a missing directory and not for the
  // line break.
  fs::create_directories(lineBreak);
#endif
  struct Case {
    const char* name;
    int item;
    std::string path;
    const char* caption;
    std::string text;
    bool parented;
  };
  // Each case breaks one rule. Where a message quotes the path, it shows it with the separator
  // added, though the box must keep what was typed. The first two messages have no parent and the
  // others belong to the dialog.
  std::vector<Case> cases = {
      {"no game chosen", wxNOT_FOUND, games_ + kSep + "bf2", "Message", "Please select a game from the list.",
       false},
      {"empty path", 1, "", "Game Install Path is Empty", "Please choose a valid game install path", false},
      {"missing directory", 1, missing, "Invalid Game Install Path",
       "The game install path " + missing + kSep +
           " does not exist.  Please choose a valid game install path.",
       true},
      {"already configured", 1, games_ + kSep + "two", "Game Install Path Already Configured",
       "This game install path has already been added to the list for update.  Please choose a "
       "different game and/or install path.",
       true},
  };
#ifndef _WIN32
  cases.push_back({"a line break", 1, lineBreak, "Game Install Path not Usable",
                   "The game install path " + lineBreak + kSep +
                       " holds a line break, which the game list cannot store.  Please choose a "
                       "different game install path.",
                   true});
#endif
  AddGameDlg* dialog = MakeDialog();
  GlobalConfig& config = Config();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialog->m_gameChoice->SetSelection(c.item);
    dialog->m_pathText->SetValue(wxString::FromUTF8(c.path));
    // Set again for each case, as a successful add clears it; it must survive a refusal.
    config.securityInfoFetched = true;
    wxTEST_DIALOG(Click(ID_ADDGAME_ADD),
                  ExpectMessage(c.caption, wxString::FromUTF8(c.text), c.parented ? dialog : nullptr));
    EXPECT_FALSE(Closed());
    EXPECT_EQ(dialog->m_gameChoice->GetSelection(), c.item);
    EXPECT_EQ(dialog->m_pathText->GetValue().utf8_string(), c.path);
    EXPECT_EQ(config.configuredGames.size(), 1u);
    EXPECT_TRUE(config.securityInfoFetched);
  }
  // An item without its record.
  dialog->m_gameChoice->SetClientData(0, nullptr);
  // "Alpha" is not configured and the path is an existing directory, so the missing record is the
  // only thing to refuse.
  dialog->m_gameChoice->SetSelection(0);
  dialog->m_pathText->SetValue(wxString::FromUTF8(games_));
  wxTEST_DIALOG(Click(ID_ADDGAME_ADD), ExpectMessage("Message", "Client data was NULL", nullptr));
  EXPECT_FALSE(Closed());
  EXPECT_FALSE(FileExists("rvuser.htm"));
}

TEST_F(AddGameTest, AddingStoresTheGameInMemoryAndCloses) {
  GlobalConfig& config = Config();
  // Another game at a configured path is no duplicate.
  config.AddConfiguredGame(std::make_unique<ConfiguredGame>("alpha", games_ + kSep + "two" + kSep));
  config.securityInfoFetched = true;
  MakeDialog();
  Choose(1);
  // Overrides the path proposed by the choice. It is typed without the closing separator and
  // expected with it in the stored record.
  dialog_->m_pathText->SetValue(wxString::FromUTF8(games_ + kSep + "two"));
  EXPECT_NO_DIALOG(Click(ID_ADDGAME_ADD));
  EXPECT_TRUE(Closed());
  ASSERT_EQ(config.configuredGames.size(), 2u);
  EXPECT_EQ(config.configuredGames[1]->abbreviation, "bf2");
  EXPECT_EQ(config.configuredGames[1]->path, games_ + kSep + "two" + kSep);
  // The index is the place in the configured list, counted from 0, so the second game gets 1.
  EXPECT_EQ(config.configuredGames[1]->index, 1);
  // A new game makes the security information fetched earlier count as not fetched.
  EXPECT_FALSE(config.securityInfoFetched);
  EXPECT_FALSE(FileExists("rvuser.htm"));  // the main window saves
  EXPECT_TRUE(fs::is_empty(games_ + kSep + "two"));
}

TEST_F(AddGameTest, CancelAndTheCloseBoxStoreNothing) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox);
    MakeDialog();
    Choose(1);
    if (closeBox)
      dialog_->Close();
    else
      Click(ID_ADDGAME_CANCEL);
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(Config().configuredGames.empty());
    // Starts the second round with a new window and dialog inside one test. The session and the
    // directory stay the same, so SetUp adds the four games to its configuration once more; the
    // framework's own TearDown follows the last SetUp.
    TearDown();
    SetUp();
  }
}

// The tool: the dialog, then the list refreshed and saved, then an update
// (quiet, against a server that refuses, so that it shows nothing).
class AddGameToolTest : public AddGameTest {
 protected:
  void SetUp() override {
    AddGameTest::SetUp();
    Config().quiet = true;
  }
  // ProcessEvent returns only after the tool's work is done, so the action runs from the hook
  // while the dialog is open. Storing the dialog in dialog_ lets Choose and Click work on the one
  // the window made. Cancel is returned even after a successful add, as the button has stored the
  // game by then and the window saves the list either way.
  void UseTool(const std::function<void(AddGameDlg*)>& inDialog) {
    wxCommandEvent click(wxEVT_TOOL, ID_TOOL_ADDGAME);
    wxTEST_DIALOG(frame_->GetEventHandler()->ProcessEvent(click),
                  ExpectDialog<AddGameDlg>([&](AddGameDlg* dialog) {
                    EXPECT_EQ(dialog->GetParent(), frame_);
                    dialog_ = dialog;
                    inDialog(dialog);
                    return wxID_CANCEL;
                  }));
    // The dialog is gone however it ended.
    EXPECT_TRUE(Closed());
  }
  EnvOverride servers_{"RVSETUP_SECURITY_SERVERS",
                       "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/"};
};

TEST_F(AddGameToolTest, AnAddedGameIsListedAndSaved) {
  MakeFrame();
  UseTool([this](AddGameDlg*) {
    Choose(1);
    Click(ID_ADDGAME_ADD);
  });
  // One line per game: abbreviation, then the path with its closing separator, then the platform's
  // line end.
  EXPECT_EQ(ReadFile("rvuser.htm"), "<p> game bf2 " + games_ + kSep + "bf2" + kSep + test_platform::kLineEnd);
  ASSERT_EQ(frame_->m_listCtrl->GetItemCount(), 1);
  EXPECT_EQ(frame_->m_listCtrl->GetItemText(0, 1), games_ + kSep + "bf2" + kSep);
}

TEST_F(AddGameToolTest, CancelStillSavesTheList) {
  MakeFrame();
  UseTool([](AddGameDlg*) {});
  EXPECT_EQ(ReadFile("rvuser.htm"), "");
}

TEST_F(AddGameToolTest, AFailedSaveIsReportedAndTheListShowsWhatIsSaved) {
  MakeFrame();
  // A directory in the file's place: nothing can be renamed onto it, and
  // nothing read from it.
  fs::create_directory("rvuser.htm");
  // Sent without UseTool, which expects a single dialog: here the message must follow the Add a
  // Game dialog, in that order.
  wxCommandEvent click(wxEVT_TOOL, ID_TOOL_ADDGAME);
  wxTEST_DIALOG(
      frame_->GetEventHandler()->ProcessEvent(click), ExpectDialog<AddGameDlg>([&](AddGameDlg* dialog) {
        dialog_ = dialog;
        Choose(1);
        Click(ID_ADDGAME_ADD);
        return wxID_CANCEL;
      }),
      ExpectDialog<ShownMessage>([&](ShownMessage* message) {
        EXPECT_EQ(MessageCaption(message), "Game List not Saved");
        // Only the beginning is compared; the part in brackets is left open because it may vary
        // with the system.
        EXPECT_TRUE(MessageText(message).StartsWith("ERROR:  Cannot save the game list to \"rvuser.htm\" ("));
        ExpectMessageParent(message, frame_);
        return wxID_OK;
      }));
  // The game was added in memory, but after the failed save the window goes back to what the file
  // holds, which here is nothing.
  EXPECT_EQ(frame_->m_listCtrl->GetItemCount(), 0);
  EXPECT_TRUE(Config().configuredGames.empty());
  EXPECT_TRUE(fs::is_directory("rvuser.htm"));
}

// After the dialog, the save waits for another copy's run lock with the
// window answering: Add a Game clicked again opens nothing, and Quit gives
// the wait up and closes the window, with no message and no update.
TEST_F(AddGameToolTest, QuitDuringTheSavesRunLockWaitClosesTheWindow) {
  MakeFrame();
  RunLock other;
  // Held until the test ends, so the save cannot get the lock and has to wait. A wait of 0 ms is
  // enough here, since no one else uses this directory's lock file.
  ASSERT_TRUE(other.Acquire(kRunLockFileName, Timing::ms(0)));
  // Lets the waiting code handle window events, without which the queued clicks would not be seen
  // during the wait.
  const auto previousYield = SetEventYield([] { wxTheApp->Yield(true); });
  Timing timing;
  long long waited = 0;
  // Replaces real sleeping by adding up the time asked for, so the wait passes at once.
  timing.sleep = [&](Timing::ms d) {
    waited += d.count();
    // Sleeping one slice at a time, the total reaches three slices exactly once, so the two clicks
    // are queued a single time and in the middle of the wait. They are only queued here and run at
    // a later yield; the queue takes ownership of the events. A second Add a Game dialog would
    // fail the test, as UseTool expects one.
    if (waited != 3 * kEventYieldSlice.count()) return;
    for (const int tool : {ID_TOOL_ADDGAME, ID_TOOL_QUIT})
      frame_->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_TOOL, tool));
  };
  ScopedTiming scoped(timing);
  UseTool([this](AddGameDlg*) {
    Choose(1);
    Click(ID_ADDGAME_ADD);
  });
  SetEventYield(previousYield);
  // Deletes the closed window, which turns the weak reference null for the check that follows.
  ProcessEvents();
  EXPECT_FALSE(frame_);
  // Counted in simulated milliseconds: Quit must end the wait soon after the third slice.
  EXPECT_LT(waited, 1000);
  EXPECT_FALSE(FileExists("rvuser.htm"));
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
