// The single-instance marker of the full-screen window: a second start finds
// the first, raises it and ends, as the framework does on Windows.
#pragma once

namespace platform {

// Raises a full-screen window of an earlier start; false when there is none.
bool raiseRunningFullScreen();
// Puts the marker on the full-screen X window, once its first frame is up.
void markFullScreen(unsigned long window);

}  // namespace platform
