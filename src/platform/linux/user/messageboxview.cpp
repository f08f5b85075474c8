// The modal GTK message box of MessageBoxA (messagebox.cpp), in the GTK
// plugin. While the box is open the message loop's turns go on (runLoopTurn:
// services, posted messages, paints and timers), as they do in the modal loop
// of a Windows message box.
#include "platform/linux/user/messageboxview.h"

#include <gtk/gtk.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/host/host.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/user/gtkdisplay.h"
#include "platform/linux/user/loop.h"
#include "platform/linux/user/queue.h"

namespace platform {

namespace {

// GTK is set up once a display answers; until then every box asks again.
bool displayReady() {
    static bool ready = false;
    if (!ready) {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        ready = ((x && *x) || (wayland && *wayland)) && gtkDisplayReady();
    }
    return ready;
}

GtkMessageType messageType(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return GTK_MESSAGE_ERROR;
        case MB_ICONQUESTION:
            return GTK_MESSAGE_QUESTION;
        case MB_ICONEXCLAMATION:
            return GTK_MESSAGE_WARNING;
        case MB_ICONASTERISK:
            return GTK_MESSAGE_INFO;
        default:
            return GTK_MESSAGE_OTHER;
    }
}

void onResponse(GtkDialog*, gint response, gpointer data) {
    *static_cast<gint*>(data) = response;
}

int show(const char* text, const char* caption, UINT type) {
    const UINT buttons = type & MB_TYPEMASK;
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(type),
                               buttons == MB_OK ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE, "%s", text);
    if (buttons == MB_OKCANCEL) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_OK", IDOK, "_Cancel", IDCANCEL, nullptr);
    } else if (buttons == MB_YESNO) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", IDYES, "_No", IDNO, nullptr);
    } else if (buttons != MB_OK) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_OK", IDOK, nullptr);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), caption);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gint response = GTK_RESPONSE_NONE;
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &response);
    gtk_widget_show_all(dialog);

    while (response == GTK_RESPONSE_NONE) {
        while (gtk_events_pending() && response == GTK_RESPONSE_NONE)
            gtk_main_iteration_do(FALSE);
        if (response != GTK_RESPONSE_NONE)
            break;
        // The loop's own turn on the program's windows: its services (the
        // music's end), posted messages, paints and timers, as in any loop.
        if (platform::runLoopTurn(nullptr))
            continue;
        const std::uint64_t due = platform::nextTimerDue(), now = platform::clockNow();
        const int wait =
            due == UINT64_MAX ? 10 : static_cast<int>(std::min<std::uint64_t>(due > now ? due - now : 0, 10));
        if (wait > 0)
            poll(nullptr, 0, wait);
    }
    gtk_widget_destroy(dialog);
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    if (response == IDCANCEL || response == IDYES || response == IDNO || response == IDOK)
        return response;
    // Closed by its window frame or Escape: Windows answers Cancel where there is one.
    return buttons == MB_OKCANCEL ? IDCANCEL : buttons == MB_YESNO ? IDNO : IDOK;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const MessageBoxView vellumineMessageBoxView = {
    .displayReady = displayReady,
    .show = show,
};

}  // namespace platform
