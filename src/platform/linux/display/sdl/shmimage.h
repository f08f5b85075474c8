// An X window drawn through the X server's shared memory (MIT-SHM), on a
// connection of its own: an image of the window's size that the server reads
// in place, so that a present costs no copy through the socket.
#pragma once

#include <cstdint>

#include "platform/linux/user/user.h"

namespace platform {

struct ShmWindow;

// Null when the display has no shared memory for us (another machine's
// server, no extension) or the window's visual is not 0x00RRGGBB in 32 bits.
ShmWindow* openShmWindow(unsigned long window, int width, int height);
// The shared image's pixels, 0x00RRGGBB, and its row length in pixels.
std::uint32_t* shmPixels(ShmWindow* target, int& stride);
// Puts area of the image on the window and waits until the server has read
// it, so that the image can be written again.
void putShm(ShmWindow* target, const RECT& area);
void closeShmWindow(ShmWindow* target);
// Gives a window of our own a black background that the server paints on
// every exposure; false when there is no X connection for it.
bool paintWindowBlack(unsigned long window);

}  // namespace platform
