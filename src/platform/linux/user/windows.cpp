// The windows of the Linux platform: frame buffers with a procedure and their
// own drawing context, and the window calls on them. The display driver
// (display.h) shows what changed after every dispatch.
#include "platform/linux/user/windows.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>

#include "platform/linux/display/display.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/user/queue.h"

namespace platform {

namespace {

// The register that decides whether a handle is valid. Being local to the function, the set is
// built at its first use, whatever order static objects are initialised in.
std::unordered_set<Window*>& liveWindows() {
    static std::unordered_set<Window*> windows;
    return windows;
}

}  // namespace

// Looks the handle up by address and doesn't dereference it, so a handle to a destroyed window can
// be passed in and gives null.
Window* liveWindow(HWND handle) {
    auto* window = reinterpret_cast<Window*>(handle);
    return handle && liveWindows().count(window) ? window : nullptr;
}

HWND handleOf(Window* window) {
    return reinterpret_cast<HWND>(window);
}

void afterDispatch() {
    const ActiveDisplay display = currentDisplay();
    if (!display.driver || !display.driver->present)
        return;
    // The dirty area is empty when left reaches right or top reaches bottom; such a window has
    // nothing new to show and is skipped.
    for (Window* window : liveWindows())
        if (window->frame.dirty.left < window->frame.dirty.right &&
            window->frame.dirty.top < window->frame.dirty.bottom)
            display.driver->present(display.context, window->frame);
}

// With several windows waiting, which one comes first is unspecified, as the set has no order. The
// others keep their flag for a later call.
Window* windowAwaitingPaint() {
    for (Window* window : liveWindows())
        if (window->paintPending)
            return window;
    return nullptr;
}

int outstandingWindowDcs() {
    int count = 0;
    for (const Window* window : liveWindows())
        count += window->outstandingDcs;
    return count;
}

HWND createWindow(int width, int height, WNDPROC procedure, WindowMode mode) {
    auto window = std::make_unique<Window>();
    // A negative size becomes 0, so the frame is never resized to less than nothing.
    window->width = std::max(0, width);
    window->height = std::max(0, height);
    window->frame.resize(window->width, window->height);
    window->procedure = procedure;
    window->mode = mode;
    // The context points at the frame inside the window, so the window must stay at its address;
    // it is allocated on the heap and not moved.
    window->dc = createWindowDc(&window->frame);
    // From here the window belongs to the live set in effect, and DestroyWindow is what deletes
    // it.
    Window* raw = window.release();
    liveWindows().insert(raw);
    traceEvent("CreateWindow",
               "\"window\":" + std::to_string(reinterpret_cast<std::uintptr_t>(raw) & 0xFFFFFF) +
                   ",\"width\":" + std::to_string(raw->width) + ",\"height\":" + std::to_string(raw->height));
    return handleOf(raw);
}

}  // namespace platform

using namespace platform;

HDC WINAPI GetDC(HWND handle) {
    Window* window = liveWindow(handle);
    if (!window)
        return nullptr;
    ++window->outstandingDcs;
    // Each call gives the window's one context. The cast goes through GdiObject so that the handle
    // holds the base's address; ReleaseDC casts the same way, or its comparison could fail.
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(window->dc));
}

// Only lowers the count; the context lives as long as its window. A foreign context, or a release
// without a GetDC before it, returns 0.
int WINAPI ReleaseDC(HWND handle, HDC dc) {
    Window* window = liveWindow(handle);
    if (!window || reinterpret_cast<HDC>(static_cast<GdiObject*>(window->dc)) != dc ||
        window->outstandingDcs == 0)
        return 0;
    --window->outstandingDcs;
    return 1;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    Window* window = liveWindow(handle);
    if (!window || !rect)
        return FALSE;
    *rect = {0, 0, window->width, window->height};
    return TRUE;
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return metrics.screenWidth;
        case SM_CYSCREEN:
            return metrics.screenHeight;
        case SM_CXFULLSCREEN:
            return metrics.fullScreenWidth;
        case SM_CYFULLSCREEN:
            return metrics.fullScreenHeight;
        default:
            return 0;
    }
}

BOOL WINAPI InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    (void)rect;
    Window* window = liveWindow(handle);
    if (!window)
        return FALSE;
    window->paintPending = true;
    // A wish to erase sticks: after a call with erase set, one without it before the paint doesn't
    // take it back.
    window->erasePending = window->erasePending || erase;
    return TRUE;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    Window* window = liveWindow(handle);
    // The flag stops a procedure that calls DestroyWindow again from within WM_DESTROY, which
    // would otherwise delete the window twice.
    if (!window || window->destroying)
        return FALSE;
    window->destroying = true;
    // Sent while the window is still live, so its procedure can go on using the handle.
    SendMessageA(handle, WM_DESTROY, 0, 0);
    // Comes after WM_DESTROY, so that timers set and messages posted by that handler are dropped
    // as well.
    forgetWindow(handle);
    // Taken out of the set before its context and memory go, so that no lookup finds a
    // half-destroyed window.
    liveWindows().erase(window);
    destroyWindowDc(window->dc);
    traceEvent("DestroyWindow",
               "\"window\":" + std::to_string(reinterpret_cast<std::uintptr_t>(window) & 0xFFFFFF));
    delete window;
    return TRUE;
}

BOOL WINAPI IsWindow(HWND handle) {
    return liveWindow(handle) ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = liveWindow(handle);
    if (!window || !window->procedure)
        return 0;
    // A direct, nested call. The procedure may destroy the window, so nothing here reads it
    // afterwards.
    return window->procedure(handle, message, wParam, lParam);
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    Window* window = liveWindow(handle);
    if (!window)
        return 0;
    switch (message) {
        case WM_CLOSE:
            // The window is usually deleted by this call, so return without touching it again.
            DestroyWindow(handle);
            return 0;
        case WM_ERASEBKGND: {
            // The screen saver's window class has a black background brush.
            RECT client{0, 0, window->width, window->height};
            FillRect(reinterpret_cast<HDC>(wParam), &client,
                     static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 1;
        }
        case WM_PAINT:
            // Erasing is put off until the paint and sent as a message, so the window's own
            // procedure can handle it first. If that procedure handles WM_PAINT without calling
            // this function, the flag stays set.
            if (window->erasePending) {
                window->erasePending = false;
                SendMessageA(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(window->dc), 0);
            }
            return 0;
        default:
            return 0;
    }
}

LRESULT WINAPI CallWindowProcA(WNDPROC previous, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return previous ? previous(window, message, wParam, lParam) : 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    Window* window = liveWindow(handle);
    if (!window || index != GWLP_WNDPROC)
        return 0;
    // The old procedure is read before it is overwritten. A result of 0 can mean a dead window,
    // another index or no procedure before.
    const LONG_PTR previous = reinterpret_cast<LONG_PTR>(window->procedure);
    window->procedure = reinterpret_cast<WNDPROC>(value);
    return previous;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND handle, int index) {
    Window* window = liveWindow(handle);
    if (!window || index != GWLP_WNDPROC)
        return 0;
    return reinterpret_cast<LONG_PTR>(window->procedure);
}
