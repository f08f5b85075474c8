// The SDL screen's input as window messages to the screen window.
#pragma once

#include "platform/linux/user/user.h"

struct SDL_Window;

namespace platform {

// Sends every waiting key, pointer and window event of SDL's windows to the
// window as its Windows message, until the quit message is posted; returns
// whether any came. Pointer positions are given relative to show, the window
// that shows the frame, whichever of SDL's windows they came from.
struct ScreenCalls {
    // The screen's driver context, which the calls are given.
    void* context;
    // The show's window (or a mirror of it) must be drawn again whole.
    void (*exposed)(void* context);
    // Whether the monitors differ from those the windows were placed on.
    bool (*monitorsChanged)(void* context);
};
bool deliverInput(HWND window, SDL_Window* show, const ScreenCalls& calls);

}  // namespace platform
