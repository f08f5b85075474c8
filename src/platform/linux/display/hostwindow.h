// The host's X window (--root, --window-id, previews) as a display driver:
// the show drawn into a window that another program owns, with Xlib on a
// connection of our own.
#pragma once

#include "platform/linux/display/display.h"

namespace platform {

const DisplayDriver& hostWindowDisplay();
// A message box under a host: the caption and text drawn on the window of the
// driver's context (again at each exposure) until the window goes away;
// signals end it meanwhile. Nothing without a context.
void showMessageOnHost(void* context, const char* caption, const char* text);
// When the X server goes away Xlib ends the process; closeInOrder runs first,
// then the process ends with 1, as Xlib would end it.
void whenDisplayLost(void (*closeInOrder)());

}  // namespace platform
