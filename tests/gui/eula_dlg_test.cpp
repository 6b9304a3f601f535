/*
 * Shows the licence agreement dialog in a real modal loop and checks its two modes, one with agree
 * and disagree buttons and one with only a close button. Actions are queued before the loop starts
 * and must close the dialog, since the test goes on only when the loop returns. The outcome is
 * read from the session's acceptance flag and from an exit status that the fixture records in
 * place of ending the process. A separate test checks the agreement text itself, piece by piece
 * and joined.
 */
#include "gui_test_main.h"

#include <cctype>
#include <functional>

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/process.h"
#include "config/session.h"
#include "gui/eula_dlg.h"
#include "label_room.h"
#include "logic/eula_text_logic.h"

namespace {

// The dialog as the main window creates it, shown for real; `act` runs once
// the modal loop has started. Ends of the process are recorded, not done.
class EULADlgTest : public ::testing::Test {
 protected:
  // The recorder is in place before the dialog exists, so no button can end the test program.
  void SetUp() override {
    previousEnder_ = SetProcessEnder([this](int status) { exitStatus_ = status; });
    dialog_ = new EULADlg(session_, nullptr, 1, "EULA");
  }
  // Destroy may only schedule the deletion, and ProcessEvents carries it out. The former ender
  // comes back last, so that an end requested on the way is still only recorded.
  void TearDown() override {
    dialog_->Destroy();
    ProcessEvents();
    SetProcessEnder(previousEnder_);
  }

  // ShowModal blocks, so the action is queued first and runs from inside the loop. An action that
  // does not close the dialog leaves the test hanging until the watchdog ends the program.
  void ShowAndDo(const std::function<void()>& act) {
    dialog_->CallAfter(act);
    dialog_->ShowModal();
    EXPECT_FALSE(dialog_->IsShown());
  }
  void Click(wxButton* button) {
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
  }

  GlobalConfig& Config() { return session_.Config(); }

  Session session_;
  EULADlg* dialog_ = nullptr;
  // -1 means that no end of the process was requested.
  int exitStatus_ = -1;

 private:
  ProcessEnder previousEnder_;
};

// Looks only for lower-case letters, so digits, blanks and punctuation pass, as does an empty
// text. The cast is needed because islower is undefined for negative char values.
bool IsUpperCase(const std::string& text) {
  for (char c : text)
    if (std::islower(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

TEST_F(EULADlgTest, LabelsFitTheirControlsInTheirFont) {
  using label_room::Label;
  const std::vector<Label> labels = {
      {"question", dialog_->m_questionText, label_room::TextRoom(dialog_->m_questionText)},
      {"I Agree", dialog_->m_agreeButton, label_room::ButtonRoom(dialog_->m_agreeButton)},
      {"I Disagree", dialog_->m_disagreeButton, label_room::ButtonRoom(dialog_->m_disagreeButton)},
  };
  if (!label_room::FaceAtHand(dialog_->m_questionText->GetFont()))
    GTEST_SKIP() << "no font \"Tahoma\" on this system; with the one drawn instead:\n"
                 << label_room::Widths(labels);
  EXPECT_EQ(label_room::Overflows(labels), "");
}

TEST_F(EULADlgTest, AgreementModeLayout) {
  EXPECT_EQ(dialog_->GetName(), "dialog");
  // The fixture passes "EULA" as title, so this one is set by the dialog itself.
  EXPECT_EQ(dialog_->GetTitle(), "Ravelor End User License Agreement");
  EXPECT_EQ(dialog_->GetSize(), wxSize(379, 474));
  EXPECT_FALSE(dialog_->m_viewOnly);
  EXPECT_EQ(dialog_->m_closeButton, nullptr);
  struct Control {
    const char* name;
    int id;
    const char* label;
    wxPoint position;
  };
  const Control controls[] = {
      {"EULAText", 1004, "Do you agree to the Ravelor End User License Agreement?", {8, 376}},
      {"EULAButtonAgree", 1002, "I Agree", {224, 400}},
      {"EULAButtonDisagree", 1003, "I Disagree", {64, 400}},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    wxWindow* window = dialog_->FindWindow(c.name);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetId(), c.id);
    EXPECT_EQ(window->GetLabel(), c.label);
    EXPECT_EQ(window->GetPosition(), c.position);
    // Only buttons have a fixed size; the question is checked by position alone.
    if (dynamic_cast<wxButton*>(window)) {
      EXPECT_EQ(window->GetSize(), wxSize(75, 25));
    }
  }
  EXPECT_EQ(dialog_->m_questionText->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(dialog_->m_agreeButton->GetFont().GetWeight(), wxFONTWEIGHT_NORMAL);
  EXPECT_EQ(dialog_->FindWindow("EULAButtonClose"), nullptr);

  wxTextCtrl* text = dialog_->m_textCtrl;
  ASSERT_EQ(text, dialog_->FindWindow("EULATextCtrl"));
  EXPECT_EQ(text->GetId(), 1001);
  EXPECT_EQ(text->GetRect(), wxRect(16, 16, 337, 345));
  EXPECT_TRUE(text->IsMultiLine());
  EXPECT_FALSE(text->IsEditable());
  EXPECT_EQ(text->GetValue().utf8_string(), EULAText());
  // The insertion point at 0 keeps the view at the start of the long text.
  EXPECT_EQ(text->GetInsertionPoint(), 0);
}

TEST_F(EULADlgTest, IAgreeSetsTheFlagAndTheDialogCanBeShownAgain) {
  // The second round shows the same dialog object again, which must still have its buttons and
  // give the text the focus.
  for (int showing = 1; showing <= 2; ++showing) {
    SCOPED_TRACE(showing);
    ShowAndDo([this] {
      EXPECT_TRUE(dialog_->m_agreeButton && dialog_->m_disagreeButton);
      EXPECT_EQ(wxWindow::FindFocus(), dialog_->m_textCtrl);
      Click(dialog_->m_agreeButton);
    });
    EXPECT_TRUE(Config().agreementAccepted);
  }
  EXPECT_EQ(exitStatus_, -1);
}

TEST_F(EULADlgTest, IDisagreeClearsTheFlagAndEndsWithStatusOne) {
  // Starts as accepted, so that the button has something to clear.
  Config().agreementAccepted = true;
  ShowAndDo([this] { Click(dialog_->m_disagreeButton); });
  EXPECT_FALSE(Config().agreementAccepted);
  EXPECT_EQ(exitStatus_, 1);
}

TEST_F(EULADlgTest, CloseBoxLeavesTheFlagAsItWas) {
  // Both starting values are needed: with one alone, a close box that set the flag to that value
  // would go unnoticed.
  for (const bool accepted : {false, true}) {
    SCOPED_TRACE(accepted);
    Config().agreementAccepted = accepted;
    ShowAndDo([this] { dialog_->Close(); });
    EXPECT_EQ(Config().agreementAccepted, accepted);
  }
  EXPECT_EQ(exitStatus_, -1);
}

TEST_F(EULADlgTest, ViewOnlyModeOffersCloseWhichEndsWithStatusOne) {
  // Switched by the member alone, as the console's agreement display does.
  dialog_->m_viewOnly = true;
  // The buttons existed when the fixture built the dialog, so these checks show that the changed
  // member takes effect when the dialog is shown.
  ShowAndDo([this] {
    EXPECT_EQ(dialog_->m_agreeButton, nullptr);
    EXPECT_EQ(dialog_->m_disagreeButton, nullptr);
    EXPECT_EQ(dialog_->m_questionText, nullptr);
    EXPECT_EQ(dialog_->FindWindow("EULAButtonAgree"), nullptr);
    wxWindow* close = dialog_->FindWindow("EULAButtonClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GetId(), 1005);
    EXPECT_EQ(close->GetLabel(), "Close");
    EXPECT_EQ(close->GetRect(), wxRect(150, 400, 75, 25));
    EXPECT_EQ(dialog_->m_textCtrl->GetValue().utf8_string(), EULAText());
    Click(dialog_->m_closeButton);
  });
  EXPECT_EQ(exitStatus_, 1);

  // And back to the agreement mode.
  dialog_->SetViewOnly(false);
  // The view-only round left 1 here, which would hide whether agreeing ends the process.
  exitStatus_ = -1;
  ShowAndDo([this] { Click(dialog_->m_agreeButton); });
  EXPECT_TRUE(Config().agreementAccepted);
  EXPECT_EQ(exitStatus_, -1);
}

TEST(EULAText, TenParagraphsInTheirRolesAndLengths) {
  struct Piece {
    int minLength;
    int maxLength;
    bool capitals;
  };
  // Lengths leave out the line breaks at the end. If the count grew without a new row here, the
  // extra row would be all zeros and its piece would fail the maximum of 0.
  const Piece pieces[kEULAPieceCount] = {
      {10, 80, true},       // heading
      {100, 600, false},    // the parties
      {250, 350, true},     // consent by installing or using
      {40, 200, true},      // rights reserved
      {100, 700, false},    // licence
      {1800, 2200, false},  // acknowledgements
      {380, 520, false},    // export
      {450, 600, false},    // governing law
      {930, 1130, true},    // warranty and liability
      {110, 170, false},    // entire agreement
  };
  std::string joined;
  for (int i = 0; i < kEULAPieceCount; ++i) {
    SCOPED_TRACE(i + 1);
    const std::string piece = EULAPiece(i);
    const std::string ending = i + 1 < kEULAPieceCount ? "\n\n" : "\n";
    // Guards the two substr calls below: a piece shorter than its ending would make the unsigned
    // subtraction wrap round.
    ASSERT_GT(piece.size(), ending.size());
    EXPECT_EQ(piece.substr(piece.size() - ending.size()), ending);
    const std::string body = piece.substr(0, piece.size() - ending.size());
    EXPECT_EQ(body.find('\n'), std::string::npos) << "a paragraph is one line";
    EXPECT_GE(static_cast<int>(body.size()), pieces[i].minLength);
    EXPECT_LE(static_cast<int>(body.size()), pieces[i].maxLength);
    // Compared both ways, so a paragraph not marked as capitals must contain at least one
    // lower-case letter.
    EXPECT_EQ(IsUpperCase(body), pieces[i].capitals);
    joined += piece;
  }
  EXPECT_EQ(EULAText(), joined);
  // Allows 5200 to 5800, closer than the rows do together: their limits add up to 4170 and 6550,
  // plus 19 line breaks for ten pieces.
  EXPECT_NEAR(static_cast<double>(joined.size()), 5500.0, 300.0);
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
