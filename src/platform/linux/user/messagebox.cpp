// MessageBoxA: recorded for tests and traced, then shown as a modal GTK box
// (messageboxview.cpp, in the GTK box plugin) where there is a display and the
// mode allows it, else written to standard error (and under a host drawn on
// its window). While a box is open a closing signal ends the process at once.
#include <cstdio>
#include <functional>
#include <utility>

#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/plugins.h"
#include "platform/linux/kernel/profile.h"
#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/user/messagebox.h"
#include "platform/linux/user/plugincalls.h"
#include "platform/linux/user/messageboxview.h"

namespace {

std::vector<MessageBoxRecord> records;
MessageBoxMode mode = MessageBoxMode::standardError;
void (*hostPresenter)(const char* caption, const char* text) = nullptr;
std::function<void()> boxHook;

const platform::MessageBoxView* messageBoxView() {
    static const platform::MessageBoxView* view =
        (platform::fillUserPluginCalls(), platform::pluginTable<platform::MessageBoxView>(
                                              "gtk.so", "vellumineMessageBoxView", "message boxes on GTK 3"));
    return view;
}

// A setting that cannot be saved is told in a box, as the settings dialog's
// other failures are.
void reportProfileFailure(const char* text) {
    MessageBoxA(nullptr, text, "Error", MB_OK | MB_ICONERROR);
}

const bool profileFailuresInBoxes = (platform::setProfileFailureReporter(reportProfileFailure), true);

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

const std::vector<MessageBoxRecord>& recordedMessageBoxes() {
    return records;
}
void clearRecordedMessageBoxes() {
    records.clear();
}
void setMessageBoxMode(MessageBoxMode newMode) {
    mode = newMode;
}
void setMessageBoxHook(std::function<void()> hook) {
    boxHook = std::move(hook);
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
    if (boxHook)
        boxHook();
    if (mode == MessageBoxMode::interactive && !platform::usingVirtualClock()) {
        const platform::MessageBoxView* view = messageBoxView();
        if (view && view->displayReady()) {
            const platform::ModalState modal;
            return view->show(safeText, safeCaption, type);
        }
    }
    std::fprintf(stderr, "%s: %s\n", safeCaption, safeText);
    if (mode == MessageBoxMode::hostWindow && hostPresenter && !platform::usingVirtualClock()) {
        const platform::ModalState modal;
        hostPresenter(safeCaption, safeText);
    }
    const UINT buttons = type & MB_TYPEMASK;
    return buttons == MB_YESNO ? IDNO : buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
}
