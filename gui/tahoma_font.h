// The font most controls of the program use: "Tahoma", 8 points, swiss family.
#pragma once

#include <wx/font.h>

inline wxFont TahomaFont(wxFontWeight weight = wxFONTWEIGHT_NORMAL) {
  return wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false, "Tahoma");
}
