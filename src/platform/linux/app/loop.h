// The program's message loop over the screen window.
#pragma once

#include "platform/linux/user/user.h"

namespace platform {

// Runs until the quit message, a closing signal or the host window's loss
// (which destroy the window); returns the quit message's exit code.
int messageLoop(HWND screenWindow);

}  // namespace platform
