// The screen-saver framework's window side on Linux: the procedure in front of
// ScreenSaverProc (closing on input, the quit message), DefScreenSaverProc and
// window creation as the program sees it. Kept free of library templates, so
// that only programs and tests that create such windows link this object and
// need a ScreenSaverProc.
#include <cstdlib>

#include "platform/linux/display/display.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/user/queue.h"
#include "platform/winapi.h"

namespace platform {

namespace {

// Creates saver windows and filters their messages before ScreenSaverProc sees them.
// createFrameworkWindow makes the window and sends WM_CREATE and WM_ERASEBKGND through
// frameworkProcedure, which then decides by the window's mode whether a message ends the show. The
// decision sets the window's closing flag and posts WM_CLOSE; from then on timers and input are
// swallowed until WM_DESTROY posts the quit message. The cursor position that mouse moves are
// measured from is also kept in the window.
bool isInput(UINT message) {
    switch (message) {
        case WM_KEYDOWN:
        // Key releases, characters and the wheel do not close a window by themselves, but they are
        // input to be held back once it is closing.
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_MOUSEWHEEL:
            return true;
        default:
            return false;
    }
}

// Whether this message means the user is back, by the full-screen rules.
bool closesFullScreen(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            return true;
        case WM_ACTIVATE:
            return LOWORD(wParam) == WA_INACTIVE;
        case WM_ACTIVATEAPP:
            return wParam == FALSE;
        case WM_MOUSEMOVE: {
            // The halves are signed, so that 0xFFFF reads as -1 for a point left of or above the
            // window's origin.
            const POINT at{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            if (!window->cursorRecorded) {
                window->cursor = at;
                window->cursorRecorded = true;
                return false;
            }
            // Measured from the recorded point, which is not moved along, so a slow drift adds up
            // too. From (100,100), a move to (102,102) makes 4 and is ignored; (103,102) makes 5
            // and closes.
            return std::abs(at.x - window->cursor.x) + std::abs(at.y - window->cursor.y) > 4;
        }
        default:
            return false;
    }
}

bool closesOwnWindow(UINT message, WPARAM wParam) {
    // wParam is a virtual key code, so 'Q' matches the key with or without Shift.
    return message == WM_KEYDOWN && (wParam == 'Q' || wParam == VK_ESCAPE);
}

}  // namespace

LRESULT CALLBACK frameworkProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = liveWindow(handle);
    if (!window)
        return 0;
    switch (message) {
        case WM_CREATE: {
            POINT at{};
            const ActiveDisplay display = currentDisplay();
            if (display.driver && display.driver->cursorPosition &&
                display.driver->cursorPosition(display.context, &at)) {
                // With a position known from the start, the first mouse move already counts;
                // otherwise closesFullScreen uses that move only to record one.
                window->cursor = at;
                window->cursorRecorded = true;
            }
            break;
        }
        case WM_SETTEXT:
            return DefWindowProcA(handle, message, wParam, lParam);
        case WM_DESTROY:
            PostQuitMessage(0);
            break;
        default:
            break;
    }
    // WM_CLOSE is still in the queue at this point, so the show must not advance or react
    // meanwhile. Other messages, WM_CLOSE and WM_DESTROY among them, still pass.
    if (window->closing && (message == WM_TIMER || isInput(message)))
        return 0;
    if (window->closing && message == WM_PAINT)
        return DefWindowProcA(handle, message, wParam, lParam);
    if (!window->closing) {
        const bool close = window->mode == WindowMode::fullScreen
                               ? closesFullScreen(window, message, wParam, lParam)
                           : window->mode == WindowMode::ownWindow ? closesOwnWindow(message, wParam)
                                                                   : false;
        if (close) {
            window->closing = true;
            // Posted rather than sent, so the message that caused it still reaches ScreenSaverProc
            // below before the window closes. The closing flag keeps a second WM_CLOSE from being
            // posted here.
            PostMessageA(handle, WM_CLOSE, 0, 0);
        }
    }
    return ScreenSaverProc(handle, message, wParam, lParam);
}

HWND createFrameworkWindow(int width, int height, WindowMode mode, const MonitorShow* monitor) {
    const bool beside = monitor && monitor->index > 0;
    // The window without a monitor, or with index 0, starts the run afresh, so it has to be
    // created before those beside it.
    if (!beside) {
        resetMessageState();
        forgetNothingToPlay();
    }
    const HWND handle = createWindow(width, height, frameworkProcedure, mode);
    const ActiveDisplay display = currentDisplay();
    if (beside && display.driver && display.driver->attachFrame)
        display.driver->attachFrame(display.context, monitor->index, liveWindow(handle)->frame);
    // Without a monitor WM_CREATE's lParam stays 0, as it ever was here.
    CREATESTRUCTA create{};
    // create lives only until SendMessageA returns, so a handler may keep the MonitorShow pointer,
    // which is the caller's, but not the address of create.
    create.lpCreateParams = const_cast<MonitorShow*>(monitor);
    create.hInstance = hMainInstance;
    create.cx = width;
    create.cy = height;
    SendMessageA(handle, WM_CREATE, 0, monitor ? reinterpret_cast<LPARAM>(&create) : 0);
    // A handler may destroy the window while it is being created, so the handle is looked up again
    // after each message sent, and no Window pointer is carried across one.
    if (!liveWindow(handle))
        return nullptr;
    Window* window = liveWindow(handle);
    SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<GdiObject*>(window->dc)), 0);
    if (!liveWindow(handle))
        return nullptr;
    afterDispatch();
    return handle;
}

}  // namespace platform

HWND createScreenSaverWindow(int width, int height) {
    return platform::createFrameworkWindow(width, height, platform::WindowMode::fullScreen);
}

// Maps to two of the window modes; an own window, closed by q or Escape, has to be made through
// createFrameworkWindow.
HWND createScreenSaverWindow(int width, int height, ScreenSaverWindowKind kind) {
    return platform::createFrameworkWindow(width, height,
                                           kind == ScreenSaverWindowKind::preview
                                               ? platform::WindowMode::preview
                                               : platform::WindowMode::fullScreen);
}

LRESULT WINAPI DefScreenSaverProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    platform::Window* window = platform::liveWindow(handle);
    // The full-screen window has no cursor.
    if (message == WM_SETCURSOR && window && window->mode == platform::WindowMode::fullScreen)
        return TRUE;
    return DefWindowProcA(handle, message, wParam, lParam);
}
