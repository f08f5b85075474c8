// Built into every plugin: it takes the program's table of calls when the
// plugin is loaded (vellumineConnect), and gives the plugin's code the
// platform's functions that it calls as calls through that table, so that a
// plugin reaches the program through the table alone.
#include "platform/linux/plugins/pluginside.h"

#include <string>

#include "platform/linux/display/marker.h"
#include "platform/linux/gdi/objects.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/user/dialog.h"
#include "platform/linux/user/dialogdriver.h"
#include "platform/linux/user/loop.h"
#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"

namespace {

const VelluminePlatformCalls* calls = nullptr;

// A text the program writes into a buffer, however long it is.
template <typename Write>
std::string takeText(Write write) {
    std::string text(256, '\0');
    std::size_t length = write(text.data(), text.size());
    if (length >= text.size()) {
        text.resize(length + 1);
        length = write(text.data(), text.size());
    }
    text.resize(length);
    return text;
}

}  // namespace

// Refuses (non-zero) a table older than the one this plugin was built with.
extern "C" [[gnu::visibility("default")]] int vellumineConnect(const VelluminePlatformCalls* given) {
    if (!given || given->size < sizeof(VelluminePlatformCalls) || given->version != velluminePlatformCallsVersion)
        return 1;
    calls = given;
    return 0;
}

namespace platform {

const VelluminePlatformCalls& programCalls() {
    return *calls;
}

void removeTemporaryFilesNow() {
    calls->removeTemporaryFilesNow();
}
std::uint64_t clockNow() {
    return calls->clockNow();
}
void Surface::markDirty(const RECT& area) {
    calls->markDirty(this, &area);
}
Window* liveWindow(HWND window) {
    return calls->liveWindow(window);
}
bool quitPosted() {
    return calls->quitPosted();
}
bool runLoopTurn(HWND screenWindow) {
    return calls->runLoopTurn(screenWindow);
}
std::uint64_t nextTimerDue() {
    return calls->nextTimerDue();
}
int mulDiv(int value, int numerator, int denominator) {
    return calls->mulDiv(value, numerator, denominator);
}
bool isTabStop(const DialogItem& item) {
    return calls->isTabStop(&item);
}
bool isDefaultButton(const DialogItem& item) {
    return calls->isDefaultButton(&item);
}
void command(Dialog* dialog, int id, WORD code, HWND control) {
    calls->command(dialog, id, code, control);
}
std::string keepWhatFits(const DialogItem& item, const std::string& current, std::size_t at,
                         const std::string& typed) {
    return takeText([&](char* out, std::size_t room) {
        return calls->keepWhatFits(&item, current.c_str(), at, typed.c_str(), out, room);
    });
}
void takeTypedText(DialogItem* item, std::string text) {
    calls->takeTypedText(item, text.c_str());
}
void focusItem(DialogItem* item) {
    calls->focusItem(item);
}
void pressKey(Dialog* dialog, DialogKey key) {
    calls->pressKey(dialog, static_cast<int>(key));
}
void paintItem(DialogItem& item) {
    calls->paintItem(&item);
}
void toggleCheckBox(DialogItem* item) {
    calls->toggleCheckBox(item);
}
void markFullScreen(unsigned long window) {
    calls->markFullScreen(window);
}

}  // namespace platform

void traceEvent(const char* event, const std::string& fields) {
    calls->traceEvent(event, fields.c_str());
}
std::string jsonString(const std::string& text) {
    return takeText([&](char* out, std::size_t room) { return calls->jsonString(text.c_str(), out, room); });
}

extern "C" {
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return calls->postMessage(window, message, wParam, lParam);
}
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return calls->sendMessage(window, message, wParam, lParam);
}
HWND WINAPI GetDlgItem(HWND dialog, int id) {
    return calls->getDlgItem(dialog, id);
}
}
