// The screen saver procedure's own operations: the show file's path and the
// start of the show on the screen saver window.
#pragma once

#include <cstddef>

#include "platform/winapi.h"

inline constexpr std::size_t showPathSize = 256;

// The show file's path: the Windows directory, the path separator, string
// resource 1 and ".DAT", cut to fit path (showPathSize bytes).
void buildShowPath(char (&path)[showPathSize]);

// Puts the show the user chose (chosenShow: the settings' "Show", and on
// Linux the command line) into path in place of the Windows directory's;
// leaves path as it is and returns false when there is no choice.
bool chooseShow(char (&path)[showPathSize]);

// Loads the show at showPath and starts its first slide on window; destroys
// the window when the show has no slide to play.
void startShow(HWND window, const char* showPath);

// The full-screen scale of a W x H client area for a full-screen client area
// of FW x FH: the factor that fits a full screen into the window.
double displayScaleFor(int width, int height, int fullWidth, int fullHeight);
