// Setting GTK up on its display, the clean-up ahead of GDK's own end of the
// process when that display goes away, and the modal loop of its boxes and
// dialogs.
#include "platform/linux/plugins/gtk/gtkdisplay.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/user/loop.h"
#include "platform/linux/user/queue.h"

namespace platform {

namespace {

int (*gdkDisplayLoss)(::Display*) = nullptr;

int onDisplayLoss(::Display* display) {
    removeTemporaryFilesNow();
    if (gdkDisplayLoss)
        return gdkDisplayLoss(display);
    _exit(1);
}

}  // namespace

bool gtkDisplayReady() {
    static bool ready = false;
    if (!ready && gtk_init_check(nullptr, nullptr)) {
        ready = true;
        gdkDisplayLoss = XSetIOErrorHandler(onDisplayLoss);
    }
    return ready;
}

void runModalLoop(const bool& ended) {
    while (!ended) {
        while (gtk_events_pending() && !ended)
            gtk_main_iteration_do(FALSE);
        if (ended)
            break;
        if (runLoopTurn(nullptr))
            continue;
        const std::uint64_t due = nextTimerDue(), now = clockNow();
        const int wait =
            due == UINT64_MAX ? 10 : static_cast<int>(std::min<std::uint64_t>(due > now ? due - now : 0, 10));
        if (wait > 0)
            poll(nullptr, 0, wait);
    }
}

}  // namespace platform
