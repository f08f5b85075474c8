// The SDL screen's input as window messages to the screen window.
#pragma once

#include "platform/linux/user/user.h"

namespace platform {

// Sends every waiting key, pointer and window event to the window as its
// Windows message, until the quit message is posted; returns whether any came.
bool deliverInput(HWND window);

}  // namespace platform
