// The SDL2 display driver: the show full screen over every output (the show on
// the primary, black on the others), or in a window of its own.
#pragma once

#include "platform/linux/display/display.h"
#include "platform/linux/display/marker.h"
#include "platform/linux/kernel/plugincalls.h"
#include "platform/linux/kernel/plugins.h"
#include "platform/linux/user/plugincalls.h"

namespace platform {

// The driver (sdlscreen.cpp and input.cpp) is the SDL plugin, loaded at the
// first call; null when it cannot be.
inline const DisplayDriver* sdlDisplay() {
    fillUserPluginCalls();
    pluginCalls().markFullScreen = markFullScreen;
    return pluginTable<DisplayDriver>("sdl.so", "vellumineSdlDisplay", "the screen on SDL2");
}

}  // namespace platform
