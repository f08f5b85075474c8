// Display drivers: what shows the windows' frames on a screen and brings their
// input, behind one table of functions chosen once per run (the headless
// display, the SDL screen, the host's X window). Kept free of any library's
// types, so that a driver can live in a library of its own.
#pragma once

#include <cstdint>

#include "platform/linux/gdi/objects.h"
#include "platform/monitorlayout.h"
#include "platform/linux/user/user.h"

namespace platform {

enum class ScreenKind {
    fullScreen,  // a screen of our own over every output, by the request's monitors
    ownWindow,   // a window of our own on the desktop
    hostWindow,  // a window another program owns
};

struct ScreenRequest {
    ScreenKind kind = ScreenKind::fullScreen;
    // hostWindow: the window to draw in; 0 for $XSCREENSAVER_WINDOW, else the root.
    unsigned long hostWindow = 0;
    // fullScreen: what the monitors beside the primary show.
    MonitorsMode monitors = MonitorsMode::primary;
};

struct DisplayDriver {
    // Connects, sets the screen metrics and creates the screen or window, or
    // takes the host's; gives the window's client size. Returns 0, or the exit
    // code when it failed (the reason is on standard error).
    int (*open)(const ScreenRequest& request, int& width, int& height);
    // Puts the frame's dirty part on the screen and clears it; a frame with
    // nothing dirty is not presented.
    void (*present)(Surface& frame);
    // Sends what the screen brought (keys, the pointer, exposures, its loss) to
    // the window as its messages; returns whether anything came.
    bool (*pollInput)(HWND window);
    // Sleeps until input comes or timeoutMs have passed.
    void (*waitForInput)(int timeoutMs);
    // The pointer in the screen window's client coordinates.
    bool (*cursorPosition)(POINT* at);
    // Closes the screen or gives the host's window back.
    void (*close)();
    // Full screen where every monitor plays (each): the client size of show
    // window index beside the first (1 and up), false past the last; and the
    // frame that window shows. Null in a driver of one window.
    bool (*besideShow)(int index, int& width, int& height);
    void (*attachFrame)(int index, const Surface& frame);
    // Where frames are shown at the display's vertical blanks: the latest
    // blank and the time between blanks, µs on the monotonic clock; false
    // while the display does not say (frames are then paced by the clock
    // alone). Null in a driver without blanks.
    bool (*blankTiming)(std::uint64_t& latestUs, std::uint64_t& periodUs);
};

// The driver the windows are shown by from now on; null shows them nowhere.
void useDisplayDriver(const DisplayDriver* driver);
const DisplayDriver* displayDriver();

}  // namespace platform
