// An X window drawn through the X server's shared memory (MIT-SHM), on a
// connection of its own: an image of the window's size that the server reads
// in place, so that a present costs no copy through the socket. Where the
// server has the Present extension and shared pixmaps, the image is a pixmap
// that the server copies onto the window at its next vertical blank, never
// in the middle of a scan-out, and the blanks' times are learnt from its
// notices; elsewhere the image is put at once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/linux/user/user.h"

namespace platform {

struct ShmWindow;

// Null when the display has no shared memory for us (another machine's
// server, no extension) or the window's visual is not 0x00RRGGBB in 32 bits.
ShmWindow* openShmWindow(unsigned long window, int width, int height);
// The shared image's pixels, 0x00RRGGBB, and its row length in pixels, once
// the server has read the last put (a present waits for its blank).
std::uint32_t* shmPixels(ShmWindow* target, int& stride);
// Puts area of the image on the window: through Present at the next blank,
// else at once, waiting until the server has read it.
void putShm(ShmWindow* target, const RECT& area);
// Whether the window is presented at the display's blanks.
bool presentsAtBlanks(ShmWindow* target);
// The latest blank the server told of and the time between blanks, µs on the
// monotonic clock; false until two blanks have been seen (then, and when
// the latest is old, another notice is asked for).
bool shmBlankTiming(ShmWindow* target, std::uint64_t& latestUs, std::uint64_t& periodUs);
// Where presents are made at blanks: the times at which they were shown (µs
// on the monotonic clock) go to times from now on.
void keepShownTimes(ShmWindow* target, std::vector<long long>* times);
void closeShmWindow(ShmWindow* target);
// Gives a window of our own a black background that the server paints on
// every exposure; false when there is no X connection for it.
bool paintWindowBlack(unsigned long window);

}  // namespace platform
