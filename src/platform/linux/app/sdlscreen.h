// The SDL2 display driver: the show full screen over every output (the show on
// the primary, black on the others), or in a window of its own.
#pragma once

#include "platform/linux/user/display.h"

namespace platform {

// The hints every run sets, whether SDL shows the window or not (the sound
// service opens SDL's audio later).
void prepareSdl();
const DisplayDriver& sdlDisplay();

}  // namespace platform
