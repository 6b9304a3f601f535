// Expectations for the modal-dialog hooks of the window tests: a dialog of a
// given type that the test acts on, and a message window checked by caption,
// text and parent.
#pragma once

#include <functional>

#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>

#include "gui/message_dlg.h"

// The window that ShowMessage shows: the program's own MessageDlg on Linux,
// the system's message box (wxMessageDialog) on Windows.
#ifdef _WIN32
using ShownMessage = wxMessageDialog;
inline wxString MessageCaption(wxMessageDialog* dialog) { return dialog->GetCaption(); }
inline wxString MessageText(wxMessageDialog* dialog) { return dialog->GetMessage(); }
#else
using ShownMessage = MessageDlg;
inline wxString MessageCaption(MessageDlg* dialog) { return dialog->GetTitle(); }
inline wxString MessageText(MessageDlg* dialog) { return dialog->m_messageText->GetLabel(); }
#endif

// The window a message was given as its parent. The system's message box
// keeps a parent only while that parent is on screen, and the windows that
// the tests open under the dialog hooks never are: there the parent given
// cannot be read back, and the Linux build's run of the same code checks it.
inline void ExpectMessageParent(ShownMessage* dialog, wxWindow* parent) {
#ifdef _WIN32
  EXPECT_EQ(dialog->GetParent(), parent && parent->IsShownOnScreen() ? parent : nullptr);
#else
  EXPECT_EQ(dialog->GetParent(), parent);
#endif
}

// A dialog of type T: act gets it and answers what ShowModal returns.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
 public:
  explicit ExpectDialog(std::function<int(T*)> act) : act_(std::move(act)) {}

 protected:
  int OnInvoked(T* dialog) const override { return act_(dialog); }

 private:
  std::function<int(T*)> act_;
};

// The message's text as given: wrapping turns blanks into line breaks.
inline wxString Unwrapped(wxString text) {
  text.Replace("\n", " ");
  return text.Trim();
}

// A message window with this caption and text, parented as given; OK.
inline ExpectDialog<ShownMessage> ExpectMessage(const wxString& caption, const wxString& text,
                                                wxWindow* parent) {
  return ExpectDialog<ShownMessage>([=](ShownMessage* dialog) {
           EXPECT_EQ(MessageCaption(dialog), caption);
           EXPECT_EQ(Unwrapped(MessageText(dialog)), Unwrapped(text));
           ExpectMessageParent(dialog, parent);
           return wxID_OK;
         })
      .Describe("message \"" + caption + "\"");
}
