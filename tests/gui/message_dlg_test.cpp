/*
 * Opens messages through ShowMessage and compares the dialog that appears with what each call
 * asked for. On Windows that is the system's message box, checked inside the expectation itself.
 * Elsewhere it is a MessageDlg, whose properties the wxExpectModal specialization copies into a
 * Seen that the test compares once the call has returned. These tests never enter a modal loop,
 * because the expectation answers in its place. The last test does run one, to show that OK and
 * the close box really end the dialog.
 */
#include "gui_test_main.h"

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "expect_dialog.h"
#include "gui/message_dlg.h"

namespace {

// What a message dialog looked like when it was shown.
struct Seen {
  wxString title;
  wxString text;
  wxSize size;
  wxRect button;
  wxString buttonLabel;
  int buttonId = 0;
  int buttonCount = 0;
  wxRect textRect;
  wxWindow* parent = nullptr;
  long style = 0;
  wxColour background;
};

}  // namespace

// Expectation of one MessageDlg: records it and presses OK.
template <>
class wxExpectModal<MessageDlg> : public wxExpectModalBase<MessageDlg> {
 public:
  // The Seen is borrowed, not owned, and must outlive the expectation. OnInvoked is const, so its
  // findings leave through this pointer.
  explicit wxExpectModal(Seen* seen) : seen_(seen) {}

 protected:
  // Runs in place of the modal loop, and its return value becomes the result of ShowModal.
  // Everything is copied because the dialog need not exist any more when the test compares.
  int OnInvoked(MessageDlg* dlg) const override {
    seen_->title = dlg->GetTitle();
    seen_->size = dlg->GetSize();
    seen_->parent = dlg->GetParent();
    seen_->style = dlg->GetWindowStyleFlag();
    seen_->background = dlg->GetBackgroundColour();
    auto* button = dynamic_cast<wxButton*>(dlg->FindWindow("m_cancelButton"));
    auto* text = dynamic_cast<wxStaticText*>(dlg->FindWindow("messageText"));
    EXPECT_EQ(button, dlg->m_cancelButton);
    EXPECT_EQ(text, dlg->m_messageText);
    if (button) {
      seen_->button = button->GetRect();
      seen_->buttonLabel = button->GetLabel();
      seen_->buttonId = button->GetId();
    }
    if (text) {
      seen_->text = text->GetLabel();
      seen_->textRect = text->GetRect();
    }
    // Counts direct children only and adds to the old value, so each dialog needs a fresh Seen.
    for (wxWindow* child : dlg->GetChildren())
      if (dynamic_cast<wxButton*>(child)) ++seen_->buttonCount;
    return wxID_OK;
  }

 private:
  Seen* seen_;
};

#ifdef _WIN32
// On Windows ShowMessage shows the system's message box with the style as
// given: its buttons and its icon.
TEST(ShowMessage, EveryFormShowsTheSystemMessageBoxWithItsStyle) {
  wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "parent");
  struct Case {
    const char* name;
    std::function<void()> show;
    const char* caption;
    const char* text;
    long style;
    wxWindow* parent;
  };
  const Case cases[] = {
      // OK alone gets the information icon of the system's message box.
      {"plain notice", [] { ShowMessage("Plain notice."); }, "Message", "Plain notice.",
       wxOK | wxICON_INFORMATION, nullptr},
      {"titled", [] { ShowMessage("Failed.", "Download Timeout", wxOK | wxICON_ERROR); }, "Download Timeout",
       "Failed.", wxOK | wxICON_ERROR, nullptr},
      {"question", [parent] { ShowMessage("Sure?", "Are you sure?", wxYES_NO | wxICON_QUESTION, parent); },
       "Are you sure?", "Sure?", wxYES_NO | wxICON_QUESTION, parent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this count, the checks inside the lambda could be skipped unnoticed.
    int shown = 0;
    wxTEST_DIALOG(c.show(), ExpectDialog<wxMessageDialog>([&](wxMessageDialog* dialog) {
                    ++shown;
                    EXPECT_EQ(dialog->GetCaption(), c.caption);
                    EXPECT_EQ(dialog->GetMessage(), c.text);
                    // Only button and icon bits are compared, so other style bits the dialog
                    // carries do not matter.
                    const long kinds = wxOK | wxYES_NO | wxCANCEL | wxICON_MASK;
                    EXPECT_EQ(dialog->GetMessageDialogStyle() & kinds, c.style);
                    ExpectMessageParent(dialog, c.parent);
                    return wxID_OK;
                  }));
    EXPECT_EQ(shown, 1);
  }
  parent->Destroy();
  ProcessEvents();
}
#else
TEST(ShowMessage, EveryFormShowsOneOkDialogOfTheGivenCaption) {
  wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "parent");
  struct Case {
    const char* name;
    std::function<void()> show;
    const char* caption;
    wxWindow* parent;
  };
  const Case cases[] = {
      {"plain notice", [] { ShowMessage("Plain notice."); }, "Message", nullptr},
      {"titled", [] { ShowMessage("Failed.", "Download Timeout", wxOK | wxICON_ERROR); }, "Download Timeout",
       nullptr},
      {"question caption still gets OK only",
       [parent] { ShowMessage("Sure?", "Are you sure?", wxYES_NO | wxICON_QUESTION, parent); },
       "Are you sure?", parent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Seen seen;
    wxTEST_DIALOG(c.show(), wxExpectModal<MessageDlg>(&seen));
    EXPECT_EQ(seen.title, c.caption);
    EXPECT_EQ(seen.parent, c.parent);
    EXPECT_EQ(seen.buttonCount, 1);
    EXPECT_EQ(seen.buttonLabel, "OK");
    EXPECT_EQ(seen.buttonId, wxID_OK);
    // The button is centred: (400 - 75) / 2 = 162.5, rounded to 163. Its top lies 60 px above the
    // dialog's bottom, so with a height of text + 100, y = 60 means a text 20 px high in a dialog
    // of 120.
    EXPECT_EQ(seen.button, wxRect(163, 60, 75, 25));
    EXPECT_EQ(seen.textRect.GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(seen.textRect.width, 380);
    EXPECT_EQ(seen.size, wxSize(400, seen.textRect.height + 100));
    EXPECT_EQ(seen.background, *wxWHITE);
    EXPECT_TRUE(seen.style & wxSTAY_ON_TOP);
    EXPECT_TRUE(seen.style & wxDIALOG_NO_PARENT);
  }
  parent->Destroy();
  ProcessEvents();
}

TEST(ShowMessage, LongTextIsWrappedAndTheDialogGrowsWithIt) {
  wxString text;
  // The 40 repeats give 1320 characters without a line break, so a "\n" found later can only come
  // from the wrapping.
  for (int i = 0; i < 40; ++i) text += "Several words of a long message. ";
  Seen seen;
  wxTEST_DIALOG(ShowMessage(text, "Long", wxOK | wxICON_INFORMATION), wxExpectModal<MessageDlg>(&seen));
  EXPECT_TRUE(seen.text.Contains("\n"));
  EXPECT_EQ(seen.textRect.width, 380);
  EXPECT_GT(seen.textRect.height, 50);
  EXPECT_EQ(seen.size, wxSize(400, seen.textRect.height + 100));
  // The button stays clear of the text, at the same distance from the bottom.
  EXPECT_GE(seen.button.y, seen.textRect.GetBottom());
  EXPECT_EQ(seen.button.y, seen.size.y - 60);
  EXPECT_EQ(seen.button.x, 163);
}

// A message may carry what a server said: its control characters are
// replaced, its lines and other letters kept.
TEST(ShowMessage, ControlCharactersOfTheTextAreReplaced) {
  Seen seen;
  // A hex escape swallows every hex digit after it; here "[" and the closing quote end the two
  // escapes.
  wxTEST_DIALOG(ShowMessage(wxString::FromUTF8("Grüße\x1b[31m\nzwei\x07"), "Server Text", wxOK),
                wxExpectModal<MessageDlg>(&seen));
  EXPECT_EQ(seen.text.utf8_string(), "Grüße?[31m\nzwei?");
}
#endif

TEST(ShowMessage, OkAndTheCloseBoxEndTheRealDialog) {
  for (const bool useCloseBox : {false, true}) {
    SCOPED_TRACE(useCloseBox ? "close box" : "OK");
    MessageDlg dialog(nullptr, "Shown for real.", "Message");
    // Queued before ShowModal, which blocks; the lambda runs once the modal loop handles events.
    // Were neither way to end the dialog, ShowModal would not return and the test would hang.
    dialog.CallAfter([&dialog, useCloseBox] {
      if (useCloseBox) {
        dialog.Close();
      } else {
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(dialog.m_cancelButton);
        dialog.m_cancelButton->GetEventHandler()->ProcessEvent(click);
      }
    });
    dialog.ShowModal();
    EXPECT_FALSE(dialog.IsShown());
  }
}

int main(int argc, char** argv) { return RunGuiTests(argc, argv); }
