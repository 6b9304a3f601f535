// The program icon and the game icons of the main window's list.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

// Number of images in the list: the program icon (0) and 24 game icons.
constexpr int kGameImageCount = 25;
// Size of every image in the list.
constexpr int kGameImageSize = 32;

// The image of the given index as drawn (one of the game icons is 48x48).
wxBitmap GameImageAsDrawn(int index);
// The image of the given index at the list's 32x32, with its mask.
wxBitmap GameImage(int index);
// The program's own icon (the picture of image 0).
wxIcon ProgramIcon();
