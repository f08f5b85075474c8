// The gdi and user calls of the plugins' table, but the dialog manager's
// (dialog.cpp fills those in): plain C forms of the platform's own functions.
#include "platform/linux/user/plugincalls.h"

#include "platform/linux/gdi/objects.h"
#include "platform/linux/kernel/plugincalls.h"
#include "platform/linux/user/loop.h"
#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"

namespace platform {

namespace {

void markDirty(Surface* surface, const RECT* area) {
    surface->markDirty(*area);
}

}  // namespace

void fillUserPluginCalls() {
    VelluminePlatformCalls& calls = pluginCalls();
    calls.markDirty = markDirty;
    calls.metrics = &metrics;
    calls.liveWindow = liveWindow;
    calls.quitPosted = quitPosted;
    calls.postMessage = PostMessageA;
    calls.sendMessage = SendMessageA;
    calls.runLoopTurn = runLoopTurn;
    calls.nextTimerDue = nextTimerDue;
}

}  // namespace platform
