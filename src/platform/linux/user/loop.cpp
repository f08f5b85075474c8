// The message loop: one turn's order (posted messages and paints, input, one
// timer, then one screen update) for every display driver and every loop, the
// modal ones included, the services that post from other threads, and the
// wait between turns on the real clock (at most 100 ms, so that a request to
// end is seen that often).
#include "platform/linux/user/loop.h"

#include <algorithm>
#include <vector>

#include "platform/linux/kernel/clock.h"
#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"

namespace platform {

namespace {

ActiveDisplay display;

std::vector<void (*)()>& services() {
    static std::vector<void (*)()> calls;
    return calls;
}

void waitForWork() {
    const std::uint64_t due = nextTimerDue();
    const std::uint64_t now = clockNow();
    int timeout = 100;
    if (due != UINT64_MAX)
        timeout = due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(due - now, 100));
    if (timeout > 0 && display.driver && display.driver->waitForInput)
        display.driver->waitForInput(display.context, timeout);
}

}  // namespace

void useDisplay(ActiveDisplay chosen) {
    display = chosen;
}

ActiveDisplay currentDisplay() {
    return display;
}

void addLoopService(void (*service)()) {
    if (std::find(services().begin(), services().end(), service) == services().end())
        services().push_back(service);
}

bool dispatchQueued() {
    for (void (*service)() : services())
        service();
    return dispatchPostedMessage() || dispatchPendingPaint();
}

namespace {

bool runTurn(HWND screenWindow) {
    if (dispatchQueued())
        return true;
    if (screenWindow && display.driver && display.driver->pollInput &&
        display.driver->pollInput(display.context, screenWindow))
        return true;
    if (quitPosted())
        return true;
    return fireDueTimer(clockNow());
}

}  // namespace

bool runLoopTurn(HWND screenWindow) {
    if (quitPosted())
        return false;
    if (!runTurn(screenWindow))
        return false;
    afterDispatch();
    return true;
}

int messageLoop(HWND screenWindow, bool (*endRequested)()) {
    while (!quitPosted()) {
        if (endRequested && endRequested()) {
            if (liveWindow(screenWindow))
                DestroyWindow(screenWindow);
            break;
        }
        if (!runLoopTurn(screenWindow))
            waitForWork();
    }
    return quitExitCode();
}

}  // namespace platform
