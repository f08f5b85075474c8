// Windows, the message queue, timers and the clock of the Linux platform, and
// the headless display with its virtual clock. Windows are frame buffers with
// a procedure; a display back end (display.cpp) may show them on screen.
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <memory>
#include <unordered_set>

#include "platform/linux/host/host.h"
#include "platform/linux/internal.h"
#include "platform/linux/mm/sound.h"
#include "platform/linux/kernel/trace.h"

namespace platform {

ScreenMetrics metrics;
DisplayHooks displayHooks;

namespace {

std::unordered_set<Window*>& liveWindows() {
    static std::unordered_set<Window*> windows;
    return windows;
}

struct Message {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::deque<Message> queue;
bool quit = false;
int exitCode = 0;

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT periodMs;
    std::uint64_t due;
    TIMERPROC procedure;
    std::uint64_t serial;  // creation order, which also breaks ties between equal due times
};
std::vector<Timer> timers;
std::uint64_t nextSerial = 1;
UINT_PTR nextTimerId = 1;

bool virtualClock = false;
std::uint64_t virtualNow = 0;

std::uint64_t monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

Timer* findTimer(HWND window, UINT_PTR id) {
    for (Timer& timer : timers)
        if (timer.window == window && timer.id == id)
            return &timer;
    return nullptr;
}

UINT_PTR freeTimerId() {
    for (;;) {
        const UINT_PTR id = nextTimerId++;
        if (nextTimerId == 0 || nextTimerId > 0x7FFF)
            nextTimerId = 1;
        if (id != 0 && !findTimer(nullptr, id))
            return id;
    }
}

}  // namespace

Window* liveWindow(HWND handle) {
    auto* window = reinterpret_cast<Window*>(handle);
    return handle && liveWindows().count(window) ? window : nullptr;
}

HWND handleOf(Window* window) {
    return reinterpret_cast<HWND>(window);
}

std::uint64_t clockNow() {
    return virtualClock ? virtualNow : monotonicMs();
}
bool usingVirtualClock() {
    return virtualClock;
}

void afterDispatch() {
    if (displayHooks.present)
        displayHooks.present();
}

bool dispatchPostedMessage() {
    // Music that ended on the audio thread gets its notice queued here, on the window's thread.
    deliverSoundNotices();
    while (!queue.empty()) {
        const Message message = queue.front();
        queue.pop_front();
        if (!message.window || !liveWindow(message.window))
            continue;
        SendMessageA(message.window, message.message, message.wParam, message.lParam);
        afterDispatch();
        return true;
    }
    return false;
}

bool dispatchPendingPaint() {
    for (Window* window : liveWindows()) {
        if (!window->paintPending)
            continue;
        window->paintPending = false;
        SendMessageA(handleOf(window), WM_PAINT, 0, 0);
        afterDispatch();
        return true;
    }
    return false;
}

std::uint64_t nextTimerDue() {
    std::uint64_t due = UINT64_MAX;
    for (const Timer& timer : timers)
        due = std::min(due, timer.due);
    return due;
}

bool fireDueTimer(std::uint64_t now) {
    const Timer* earliest = nullptr;
    for (const Timer& timer : timers)
        if (timer.due <= now && (!earliest || timer.due < earliest->due ||
                                 (timer.due == earliest->due && timer.serial < earliest->serial)))
            earliest = &timer;
    if (!earliest)
        return false;
    const Timer fired = *earliest;
    // Ticks that fall behind are not queued up: the next one comes a period
    // after this one, or a period from now when this one came late.
    Timer* timer = findTimer(fired.window, fired.id);
    const std::uint64_t next = fired.due + fired.periodMs;
    timer->due = virtualClock || next > now ? next : now + fired.periodMs;
    const DWORD time = static_cast<DWORD>(virtualClock ? fired.due : now);
    if (fired.procedure)
        fired.procedure(fired.window, WM_TIMER, fired.id, time);
    else if (liveWindow(fired.window))
        SendMessageA(fired.window, WM_TIMER, fired.id, 0);
    afterDispatch();
    return true;
}

bool quitPosted() {
    return quit;
}
int quitExitCode() {
    return exitCode;
}

void resetMessageState() {
    queue.clear();
    quit = false;
    exitCode = 0;
}

int liveTimerCount() {
    return static_cast<int>(timers.size());
}

int outstandingWindowDcs() {
    int count = 0;
    for (const Window* window : liveWindows())
        count += window->outstandingDcs;
    return count;
}

HWND createWindow(int width, int height, WNDPROC procedure, WindowMode mode) {
    auto window = std::make_unique<Window>();
    window->width = std::max(0, width);
    window->height = std::max(0, height);
    window->frame.resize(window->width, window->height);
    window->procedure = procedure;
    window->mode = mode;
    window->dc = createWindowDc(window.get());
    Window* raw = window.release();
    liveWindows().insert(raw);
    traceEvent("CreateWindow",
               "\"window\":" + std::to_string(reinterpret_cast<std::uintptr_t>(raw) & 0xFFFFFF) +
                   ",\"width\":" + std::to_string(raw->width) + ",\"height\":" + std::to_string(raw->height));
    return handleOf(raw);
}

}  // namespace platform

using namespace platform;

DWORD WINAPI GetTickCount() {
    return static_cast<DWORD>(clockNow());
}

void startHeadless(const HeadlessDisplay& display) {
    virtualClock = true;
    virtualNow = display.startTime;
    metrics = {display.screenWidth, display.screenHeight, display.fullScreenWidth, display.fullScreenHeight};
    timers.clear();
    resetMessageState();
    displayHooks = {};
}

void advanceVirtualClock(DWORD time) {
    const DWORD delta = time - static_cast<DWORD>(virtualNow);
    if (delta > 0x7FFFFFFFu)
        return;
    const std::uint64_t target = virtualNow + delta;
    // As in the message loop, posted messages and paints go before timers,
    // and nothing runs once the quit message is out.
    for (;;) {
        while (!quit && (dispatchPostedMessage() || dispatchPendingPaint())) {
        }
        if (quit)
            break;
        const std::uint64_t due = nextTimerDue();
        if (due > target)
            break;
        virtualNow = std::max(virtualNow, due);
        fireDueTimer(virtualNow);
    }
    virtualNow = target;
}

DWORD virtualClockTime() {
    return static_cast<DWORD>(virtualNow);
}

void pumpMessages() {
    while (!quit && (dispatchPostedMessage() || dispatchPendingPaint())) {
    }
}

bool quitMessagePosted() {
    return quit;
}

FrameView windowPixels(HWND handle) {
    Window* window = liveWindow(handle);
    if (!window)
        return {};
    return {window->frame.pixels.data(), window->frame.width, window->frame.height, window->frame.width};
}

FrameView memoryDcPixels(HDC handle) {
    Dc* dc = liveDc(handle);
    if (!dc)
        return {};
    const Surface* surface = dcSurface(dc);
    return {surface->pixels.data(), surface->width, surface->height, surface->width};
}

GdiObjectCounts gdiObjectCounts() {
    GdiObjectCounts counts = countGdiObjects();
    counts.dcs += outstandingWindowDcs();
    counts.timers = liveTimerCount();
    return counts;
}

HDC WINAPI GetDC(HWND handle) {
    Window* window = liveWindow(handle);
    if (!window)
        return nullptr;
    ++window->outstandingDcs;
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(window->dc));
}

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
    window->erasePending = window->erasePending || erase;
    return TRUE;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    Window* window = liveWindow(handle);
    if (!window || window->destroying)
        return FALSE;
    window->destroying = true;
    SendMessageA(handle, WM_DESTROY, 0, 0);
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == handle; }),
        timers.end());
    queue.erase(
        std::remove_if(queue.begin(), queue.end(), [&](const Message& m) { return m.window == handle; }),
        queue.end());
    if (displayHooks.windowDestroyed)
        displayHooks.windowDestroyed(window);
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

BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (handle && !liveWindow(handle))
        return FALSE;
    if (message == WM_QUIT) {
        quit = true;
        exitCode = static_cast<int>(wParam);
        return TRUE;
    }
    queue.push_back({handle, message, wParam, lParam});
    return TRUE;
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = liveWindow(handle);
    if (!window || !window->procedure)
        return 0;
    return window->procedure(handle, message, wParam, lParam);
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    Window* window = liveWindow(handle);
    if (!window)
        return 0;
    switch (message) {
        case WM_CLOSE:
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

void WINAPI PostQuitMessage(int code) {
    quit = true;
    exitCode = code;
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure) {
    if (window && !liveWindow(window))
        return 0;
    // Windows raises periods below its minimum of 10 ms to that minimum.
    const UINT period = std::max<UINT>(elapseMs, 10);
    if (!window && (id == 0 || !findTimer(nullptr, id)))
        id = freeTimerId();
    const std::uint64_t due = clockNow() + period;
    if (Timer* existing = findTimer(window, id)) {
        *existing = {window, id, period, due, procedure, nextSerial++};
    } else {
        timers.push_back({window, id, period, due, procedure, nextSerial++});
    }
    traceEvent("SetTimer", "\"id\":" + std::to_string(id) + ",\"ms\":" + std::to_string(period));
    // A window's timer keeps the caller's identifier; the result only says it exists.
    return window ? 1 : id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
    auto found = std::find_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.window == window && t.id == id; });
    const bool ok = found != timers.end();
    if (ok)
        timers.erase(found);
    traceEvent("KillTimer", "\"id\":" + std::to_string(id) + ",\"ok\":" + (ok ? "true" : "false"));
    return ok ? TRUE : FALSE;
}
