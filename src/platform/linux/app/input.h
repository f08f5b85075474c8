// The SDL screen's input as window messages to the screen window.
#pragma once

#include "platform/linux/user/user.h"

struct SDL_Window;

namespace platform {

// Sends every waiting key, pointer and window event of SDL's windows to the
// window as its Windows message, until the quit message is posted; returns
// whether any came. Pointer positions are given relative to show, the window
// that shows the frame, whichever of SDL's windows they came from; exposed
// is called when the show's window must be drawn again whole.
bool deliverInput(HWND window, SDL_Window* show, void (*exposed)());

}  // namespace platform
