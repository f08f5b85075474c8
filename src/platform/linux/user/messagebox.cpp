// MessageBoxA: recorded for tests and traced, then shown as a modal GTK box
// where there is a display and the mode allows it, else written to standard
// error (and under a host drawn on its window). While the box is open the
// window's timers and posted messages go on, as they do in the modal loop of a
// Windows message box, and a closing signal ends the process at once.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/host/host.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/user/dialog.h"
#include "platform/linux/user/queue.h"

namespace {

int (*gdkDisplayLoss)(::Display*) = nullptr;

// GDK ends the process at once when its X server goes away; the temporary
// files (the dialog's logo, a show's media under a box) go first.
int onDisplayLoss(::Display* display) {
    platform::removeTemporaryFilesNow();
    if (gdkDisplayLoss)
        return gdkDisplayLoss(display);
    _exit(1);
}

std::vector<MessageBoxRecord> records;
MessageBoxMode mode = MessageBoxMode::standardError;
void (*hostPresenter)(const char* caption, const char* text) = nullptr;

// GTK is set up once a display answers; until then every box asks again.
bool displayReady() {
    static bool ready = false;
    if (!ready) {
        const char* x = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        ready = ((x && *x) || (wayland && *wayland)) && platform::gtkDisplayReady();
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

int showBox(const char* text, const char* caption, UINT type) {
    const platform::ModalState modal;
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
        if (platform::dispatchPostedMessage())
            continue;
        if (!platform::usingVirtualClock() && platform::fireDueTimer(platform::clockNow()))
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

#if defined(__SANITIZE_ADDRESS__)
// The display libraries behind SDL and GTK keep caches for the life of the
// process; the leak checker is told so, for every program that shows boxes
// or windows through this platform. Weak, so that a test may give its own.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libSDL2-2.0.so\n";
}
#endif

namespace platform {

bool gtkDisplayReady() {
    static const bool available = [] {
        if (!gtk_init_check(nullptr, nullptr))
            return false;
        gdkDisplayLoss = XSetIOErrorHandler(onDisplayLoss);
        return true;
    }();
    return available;
}

}  // namespace platform

const std::vector<MessageBoxRecord>& recordedMessageBoxes() {
    return records;
}
void clearRecordedMessageBoxes() {
    records.clear();
}
void setMessageBoxMode(MessageBoxMode newMode) {
    mode = newMode;
}
void setHostMessagePresenter(void (*present)(const char* caption, const char* text)) {
    hostPresenter = present;
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* safeText = text ? text : "";
    const char* safeCaption = caption ? caption : "Error";
    records.push_back({owner, safeText, safeCaption, type});
    traceEvent("MessageBoxA", "\"caption\":" + jsonString(safeCaption) + ",\"text\":" + jsonString(safeText) +
                                  ",\"type\":" + std::to_string(type));
    if (mode == MessageBoxMode::interactive && !platform::usingVirtualClock() && displayReady())
        return showBox(safeText, safeCaption, type);
    std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    if (mode == MessageBoxMode::hostWindow && hostPresenter && !platform::usingVirtualClock()) {
        const platform::ModalState modal;
        hostPresenter(safeCaption, safeText);
    }
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
}
