// Setting GTK up on its display, and the clean-up ahead of GDK's own end of
// the process when that display goes away.
#include "platform/linux/user/gtkdisplay.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "platform/linux/kernel/tempfiles.h"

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

}  // namespace platform
