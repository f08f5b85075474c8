// Display drivers: what shows the windows' frames on a screen and brings their
// input, behind one table of functions, chosen by name (the headless display,
// the SDL screen, the host's X window). Kept free of any library's
// types, so that a driver can live in a library of its own.
#pragma once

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

// A driver is a table of functions over a context of its own, which holds
// all of its state: create makes it and close ends it, so that two drivers
// (or two of one) can be at work side by side. A driver without state has no
// create, and its functions get a null context.
struct DisplayDriver {
    // Makes the driver's state; null when there is no memory for it.
    void* (*create)();
    // Connects, sets the screen metrics and creates the screen or window, or
    // takes the host's; gives the window's client size. Returns 0, or the exit
    // code when it failed (the reason is on standard error).
    int (*open)(void* context, const ScreenRequest& request, int& width, int& height);
    // Puts the frame's dirty part on the screen and clears it; a frame with
    // nothing dirty is not presented.
    void (*present)(void* context, Surface& frame);
    // Sends what the screen brought (keys, the pointer, exposures, its loss) to
    // the window as its messages; returns whether anything came.
    bool (*pollInput)(void* context, HWND window);
    // Sleeps until input comes or timeoutMs have passed.
    void (*waitForInput)(void* context, int timeoutMs);
    // The pointer in the screen window's client coordinates.
    bool (*cursorPosition)(void* context, POINT* at);
    // Closes the screen or gives the host's window back, and frees the
    // context, after a failed open too.
    void (*close)(void* context);
    // Full screen where every monitor plays (each): the client size of show
    // window index beside the first (1 and up), false past the last; and the
    // frame that window shows. Null in a driver of one window.
    bool (*besideShow)(void* context, int index, int& width, int& height);
    void (*attachFrame)(void* context, int index, const Surface& frame);
};

// A driver at work: its table and the context its create made.
struct ActiveDisplay {
    const DisplayDriver* driver = nullptr;
    void* context = nullptr;
};

// The drivers by name, as the program chooses them (drivers.cpp): "sdl" (the
// SDL plugin, loaded at the first call), "hostwindow" and "headless". Null
// for a name that no driver has, or a driver that cannot be loaded (said on
// standard error).
const DisplayDriver* findDisplayDriver(const char* name);

// The display the windows are shown by from now on; an empty one shows them
// nowhere (loop.cpp).
void useDisplay(ActiveDisplay display);
ActiveDisplay currentDisplay();

}  // namespace platform
