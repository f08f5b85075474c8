// The host's X window (--root, --window-id, previews) as a display driver:
// the show drawn into a window that another program owns, with Xlib on a
// connection of our own.
#pragma once

#include "platform/linux/user/display.h"

namespace platform {

const DisplayDriver& hostWindowDisplay();
// When the X server goes away Xlib ends the process; closeInOrder runs first,
// then the process ends with 1, as Xlib would end it.
void whenDisplayLost(void (*closeInOrder)());

}  // namespace platform
