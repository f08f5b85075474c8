// The modal GTK message box of MessageBoxA (messagebox.cpp), in the GTK
// plugin. While the box is open the message loop's turns go on
// (runModalLoop), as they do in the modal loop of a Windows message box.
#include "platform/linux/user/messageboxview.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/linux/plugins/gtk/gtkdisplay.h"
#include "platform/linux/user/user.h"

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

struct Answer {
    gint response = GTK_RESPONSE_NONE;
    bool given = false;
};

void onResponse(GtkDialog*, gint response, gpointer data) {
    auto* answer = static_cast<Answer*>(data);
    answer->response = response;
    answer->given = true;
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
    Answer answer;
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), &answer);
    gtk_widget_show_all(dialog);

    runModalLoop(answer.given);
    const gint response = answer.response;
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
