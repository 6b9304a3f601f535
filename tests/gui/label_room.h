// Whether the labels of the controls that have a fixed size fit them, in
// their own font as this system draws it.
#pragma once

#include <string>
#include <vector>

#include <wx/fontenum.h>
#include <wx/window.h>

namespace label_room {

// What a push button keeps of its width for itself on Windows: its 3-D edge,
// 2 px on either side. A label wider than what is inside is cut off.
constexpr int kButtonMargin = 2;

struct Label {
  const char* name;
  wxWindow* control;  // its font is the one measured
  int room;           // pixels the label may take
};

inline int TextWidth(const Label& label) { return label.control->GetTextExtent(label.control->GetLabel()).x; }

// The room of a button's label.
inline int ButtonRoom(const wxWindow* button) { return button->GetSize().x - 2 * kButtonMargin; }

// The room of a text that starts at its own left position: the same margin
// to the right as to the left inside its dialog.
inline int TextRoom(const wxWindow* text) {
  return text->GetParent()->GetClientSize().x - 2 * text->GetPosition().x;
}

// Each label with its width and its room, one a line.
inline std::string Widths(const std::vector<Label>& labels) {
  std::string lines;
  for (const Label& label : labels)
    lines += std::string(label.name) + ": " + std::to_string(TextWidth(label)) + " of " +
             std::to_string(label.room) + " px\n";
  return lines;
}

// The labels wider than their room, as Widths shows them; "" when all fit.
inline std::string Overflows(const std::vector<Label>& labels) {
  std::vector<Label> wide;
  for (const Label& label : labels)
    if (TextWidth(label) > label.room) wide.push_back(label);
  return Widths(wide);
}

// True when the system has the font's face itself. Where it has not, it
// draws with another face of other widths (Linux, or Wine without the face
// installed), and a width measured there says nothing about Windows.
inline bool FaceAtHand(const wxFont& font) { return wxFontEnumerator::IsValidFacename(font.GetFaceName()); }

}  // namespace label_room
