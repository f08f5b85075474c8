// The message queue and the timers of the Linux platform: posted messages, the
// quit message, window and window-less timers, and the dispatch functions the
// message loop is made of.
#include "platform/linux/user/queue.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/user/windows.h"

namespace platform {

namespace {

// A posted message waiting its turn. The window may be null: PostMessageA accepts that, and
// dispatchPostedMessage later drops the entry without a call.
struct Message {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::deque<Message> queue;
// The quit request is kept beside the queue, not in it, so quitPosted turns true at once even
// while earlier messages still wait. It stays set until resetMessageState.
bool quit = false;
int exitCode = 0;

// The pair of window and id is the key: SetTimer replaces the entry that has the same pair, so a
// pair occurs at most once.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT periodMs;
    // An absolute time in milliseconds on clockNow's scale, not a remaining wait.
    std::uint64_t due;
    TIMERPROC procedure;
    std::uint64_t serial;  // creation order, which also breaks ties between equal due times
};
std::vector<Timer> timers;
std::uint64_t nextSerial = 1;
UINT_PTR nextTimerId = 1;

// The result points into the vector, so it holds only until the next timer is added or removed.
Timer* findTimer(HWND window, UINT_PTR id) {
    for (Timer& timer : timers)
        if (timer.window == window && timer.id == id)
            return &timer;
    return nullptr;
}

// Hands out 1 to 0x7FFF in turn, starts again at 1 and skips identifiers that a window-less timer
// still holds. Identifiers of window timers don't count, since their key has another window.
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

// Delivers at most one message per call. Entries whose window is null or gone are passed over on
// the way and don't count as work done.
bool dispatchPostedMessage() {
    while (!queue.empty()) {
        // Copied and removed before the send, because the procedure may post more messages or
        // destroy a window, and both change the queue.
        const Message message = queue.front();
        queue.pop_front();
        if (!message.window || !liveWindow(message.window))
            continue;
        SendMessageA(message.window, message.message, message.wParam, message.lParam);
        return true;
    }
    return false;
}

bool dispatchPendingPaint() {
    Window* window = windowAwaitingPaint();
    if (!window)
        return false;
    // Cleared before the send, so that an InvalidateRect made during WM_PAINT leads to another
    // paint. Afterwards the window may be gone and must not be touched.
    window->paintPending = false;
    SendMessageA(handleOf(window), WM_PAINT, 0, 0);
    return true;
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
    // A copy, since the procedure called below may set or kill timers and so move or erase the
    // entry.
    const Timer fired = *earliest;
    // Ticks that fall behind are not queued up: the next one comes a period
    // after this one, or a period from now when this one came late.
    Timer* timer = findTimer(fired.window, fired.id);
    // With due 1000 and period 50, a tick at 1020 puts the next at 1050, and one at 1060 puts it
    // at 1110. Under the virtual clock it is 1050 in both cases, so no tick is lost. The new time
    // is stored before the call, so a KillTimer or SetTimer made by the procedure has the last
    // word.
    const std::uint64_t next = fired.due + fired.periodMs;
    timer->due = usingVirtualClock() || next > now ? next : now + fired.periodMs;
    const DWORD time = static_cast<DWORD>(usingVirtualClock() ? fired.due : now);
    // A procedure takes the tick in place of WM_TIMER. A timer with neither procedure nor live
    // window does nothing but still counts as fired.
    if (fired.procedure)
        fired.procedure(fired.window, WM_TIMER, fired.id, time);
    else if (liveWindow(fired.window))
        SendMessageA(fired.window, WM_TIMER, fired.id, 0);
    return true;
}

bool quitPosted() {
    return quit;
}
bool messageWaiting(HWND window, UINT message) {
    for (const Message& waiting : queue)
        if (waiting.window == window && waiting.message == message)
            return true;
    return false;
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

void resetTimers() {
    timers.clear();
}

// Handles are the windows' addresses, and a later window may be given the same one; entries left
// behind would then reach the wrong window.
void forgetWindow(HWND handle) {
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == handle; }),
        timers.end());
    queue.erase(
        std::remove_if(queue.begin(), queue.end(), [&](const Message& m) { return m.window == handle; }),
        queue.end());
}

}  // namespace platform

using namespace platform;

BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (handle && !liveWindow(handle))
        return FALSE;
    // WM_QUIT acts as PostQuitMessage does, whatever the window, with wParam as the exit code.
    if (message == WM_QUIT) {
        quit = true;
        exitCode = static_cast<int>(wParam);
        return TRUE;
    }
    queue.push_back({handle, message, wParam, lParam});
    return TRUE;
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
    // Without a window, the caller's id is kept only if it names a live window-less timer, which
    // is then replaced; otherwise a new one is picked.
    if (!window && (id == 0 || !findTimer(nullptr, id)))
        id = freeTimerId();
    // Setting a timer again restarts its full period, and its new serial puts it behind others due
    // at the same time.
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
