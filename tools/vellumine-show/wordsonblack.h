// A line of words in the middle of a window, light grey on black, in the
// bitmap font: what the screen says while a folder's show is being made.
#pragma once

#include "platform/winapi.h"

// Draws text in the window's middle, the font scaled up to the window's size
// (whole steps, at least 1). With wholeWindow the window is blacked first;
// else only the band of the line, so that a new line replaces the last
// without a flash. Returns once the drawing is handed to the display's GDI.
void drawWordsOnBlack(HWND window, const char* text, bool wholeWindow);
