// The headless display: windows stay plain frame buffers, the clock is the
// virtual one, and the driver (a tool or a test) moves time and looks at the
// pixels. Also the object counts for leak checks.
#include <algorithm>

#include "platform/linux/gdi/objects.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"

using namespace platform;

void startHeadless(const HeadlessDisplay& display) {
    startVirtualClock(display.startTime);
    metrics = {display.screenWidth, display.screenHeight, display.fullScreenWidth, display.fullScreenHeight};
    resetTimers();
    resetMessageState();
    displayHooks = {};
}

void advanceVirtualClock(DWORD time) {
    const std::uint64_t now = clockNow();
    const DWORD delta = time - static_cast<DWORD>(now);
    if (delta > 0x7FFFFFFFu)
        return;
    const std::uint64_t target = now + delta;
    // As in the message loop, posted messages and paints go before timers,
    // and nothing runs once the quit message is out.
    for (;;) {
        while (!quitPosted() && (dispatchPostedMessage() || dispatchPendingPaint())) {
        }
        if (quitPosted())
            break;
        const std::uint64_t due = nextTimerDue();
        if (due > target)
            break;
        setVirtualClock(std::max(clockNow(), due));
        fireDueTimer(clockNow());
    }
    setVirtualClock(target);
}

DWORD virtualClockTime() {
    return static_cast<DWORD>(clockNow());
}

void pumpMessages() {
    while (!quitPosted() && (dispatchPostedMessage() || dispatchPendingPaint())) {
    }
}

bool quitMessagePosted() {
    return quitPosted();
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
    const ObjectTally tally = countGdiObjects();
    GdiObjectCounts counts;
    counts.dcs = tally.dcs + outstandingWindowDcs();
    counts.bitmaps = tally.bitmaps;
    counts.brushes = tally.brushes;
    counts.regions = tally.regions;
    counts.palettes = tally.palettes;
    counts.timers = liveTimerCount();
    return counts;
}
