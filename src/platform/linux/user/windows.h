// The windows of the Linux platform (windows.cpp): frame buffers with a
// procedure and their own drawing context, shown by the display driver
// (display.h). Everything here runs on the one window thread.
#pragma once

#include "platform/linux/gdi/objects.h"
#include "platform/linux/user/user.h"

namespace platform {

enum class WindowMode {
    fullScreen,  // closes on any input
    preview,     // ignores input
    ownWindow,   // closes on q, Escape or its close box
};

struct Window {
    int width = 0;
    int height = 0;
    Surface frame;
    WNDPROC procedure = nullptr;
    Dc* dc = nullptr;
    int outstandingDcs = 0;  // GetDC calls not yet given back
    WindowMode mode = WindowMode::fullScreen;
    bool destroying = false;
    bool closing = false;
    bool cursorRecorded = false;
    POINT cursor{0, 0};
    bool paintPending = false;
    bool erasePending = false;
};

Window* liveWindow(HWND window);
HWND handleOf(Window* window);
// A bare window with its own context and a black frame buffer; no message sent.
HWND createWindow(int width, int height, WNDPROC procedure, WindowMode mode);
// A live window with a paint pending, or null.
Window* windowAwaitingPaint();
// GetDC calls on all windows not yet matched by ReleaseDC.
int outstandingWindowDcs();

// Runs after every dispatch of a message, a paint, a timer or input: the
// display driver presents the windows' dirty parts.
void afterDispatch();

}  // namespace platform
