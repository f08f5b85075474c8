// An X window drawn from frames through the X server's shared memory
// (MIT-SHM), on a connection of its own: the dirty part of the frame is copied
// into the shared image and put from there, with no other copy on either side.
#pragma once

#include "platform/linux/gdi/objects.h"

namespace platform {

struct ShmWindow;

// Null when the display has no shared memory for us (another machine's
// server, no extension) or the window's visual is not 0x00RRGGBB in 32 bits.
ShmWindow* openShmWindow(unsigned long window, int width, int height);
// Puts area (within the window and the frame) on the window and waits until
// the server has read it.
void presentShm(ShmWindow* target, const Surface& frame, const RECT& area);
void closeShmWindow(ShmWindow* target);
// Gives a window of our own a black background that the server paints on
// every exposure; false when there is no X connection for it.
bool paintWindowBlack(unsigned long window);

}  // namespace platform
