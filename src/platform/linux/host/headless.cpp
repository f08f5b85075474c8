// The headless display: the headless driver (display/headless.h), which shows
// nothing and brings no input (the windows stay plain frame buffers), the
// clock is the virtual one, and a tool or a test moves time through the
// message loop's turns and looks at the pixels. Also the object counts for
// leak checks.
#include <algorithm>

#include "platform/linux/display/headless.h"
#include "platform/linux/gdi/objects.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/user/loop.h"
#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"

using namespace platform;

void startHeadless(const HeadlessDisplay& display) {
    startVirtualClock(display.startTime);
    metrics = {display.screenWidth, display.screenHeight, display.fullScreenWidth, display.fullScreenHeight,
               display.refreshRate};
    resetTimers();
    resetMessageState();
    useDisplay({&headlessDisplayDriver(), nullptr});
}

void advanceVirtualClock(DWORD time) {
    const std::uint64_t now = clockNow();
    const DWORD delta = time - static_cast<DWORD>(now);
    if (delta > 0x7FFFFFFFu)
        return;
    const std::uint64_t target = now + delta;
    // The message loop's turns, with the clock moved to each timer's due time
    // once nothing else is left to run.
    for (;;) {
        while (runLoopTurn(nullptr)) {
        }
        const std::uint64_t due = nextTimerDue();
        if (quitPosted() || due > target)
            break;
        setVirtualClock(std::max(clockNow(), due));
    }
    setVirtualClock(target);
}

DWORD virtualClockTime() {
    return static_cast<DWORD>(clockNow());
}

void pumpMessages() {
    while (!quitPosted() && dispatchQueued()) {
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
