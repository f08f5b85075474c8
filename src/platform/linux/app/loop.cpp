// The message loop from deadlines on the main thread: posted messages and
// paints first, then input, then one timer; between turns it sleeps until the
// next timer is due, an event comes, or 100 ms have passed (signals are
// checked at least that often).
#include "platform/linux/app/loop.h"

#include <SDL2/SDL.h>

#include <algorithm>

#include "platform/linux/app/hostwindow.h"
#include "platform/linux/app/input.h"
#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"

namespace platform {

namespace {

// One pass over everything that can be due; returns whether anything ran.
bool runOnce(HWND screenWindow) {
    if (dispatchPostedMessage() || dispatchPendingPaint())
        return true;
    if (deliverInput(screenWindow) || quitPosted())
        return true;
    return fireDueTimer(clockNow());
}

void waitForWork() {
    const std::uint64_t due = nextTimerDue();
    const std::uint64_t now = clockNow();
    int timeout = 100;
    if (due != UINT64_MAX)
        timeout = due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(due - now, 100));
    if (timeout <= 0)
        return;
    if (hostWindowOpen())
        waitForHostEvents(timeout);
    else
        SDL_WaitEventTimeout(nullptr, timeout);
}

}  // namespace

int messageLoop(HWND screenWindow) {
    while (!quitPosted()) {
        if (pendingSignal() || hostWindowLost()) {
            if (liveWindow(screenWindow))
                DestroyWindow(screenWindow);
            break;
        }
        watchHostWindow(screenWindow);
        if (!runOnce(screenWindow))
            waitForWork();
    }
    return quitExitCode();
}

}  // namespace platform
