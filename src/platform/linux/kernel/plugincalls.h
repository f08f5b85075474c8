// The calls the program gives its plugins (plugins.h): one plain C table,
// passed to each plugin when it is loaded, through which a plugin calls the
// rest of the platform; the programs export nothing else. The table only ever
// grows at its end and says its own size first, so that a plugin can tell
// whether the program that loads it gives every call it was built to make.
// The loader of a plugin fills in the calls of its layer before the load
// (fillUserPluginCalls in user/plugincalls.h); the kernel's are always there.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/linux/types.h"

namespace platform {
struct Dialog;
struct DialogItem;
struct Surface;
struct ScreenMetrics;
struct Window;
}  // namespace platform

extern "C" {

struct VelluminePlatformCalls {
    uint32_t size;     // sizeof the table the program was built with
    uint32_t version;  // velluminePlatformCallsVersion
    // kernel
    void (*removeTemporaryFilesNow)(void);
    uint64_t (*clockNow)(void);
    void (*traceEvent)(const char* event, const char* fields);
    // The JSON literal of text into out (room bytes, NUL included); returns its
    // length, which may exceed room - 1, as snprintf does.
    size_t (*jsonString)(const char* text, char* out, size_t room);
    // gdi
    void (*markDirty)(platform::Surface* surface, const RECT* area);
    platform::ScreenMetrics* metrics;
    // user: windows, messages and the loop
    platform::Window* (*liveWindow)(HWND window);
    bool (*quitPosted)(void);
    BOOL (*postMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT (*sendMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool (*runLoopTurn)(HWND screenWindow);
    uint64_t (*nextTimerDue)(void);
    // user: the dialog manager, for the dialogs' view
    HWND (*getDlgItem)(HWND dialog, int id);
    int (*mulDiv)(int value, int numerator, int denominator);
    bool (*isTabStop)(const platform::DialogItem* item);
    bool (*isDefaultButton)(const platform::DialogItem* item);
    void (*command)(platform::Dialog* dialog, int id, WORD code, HWND control);
    // The kept text into out as keepWhatFits gives it; returns its length.
    size_t (*keepWhatFits)(const platform::DialogItem* item, const char* current, size_t at, const char* typed,
                           char* out, size_t room);
    void (*takeTypedText)(platform::DialogItem* item, const char* text);
    void (*focusItem)(platform::DialogItem* item);
    void (*pressKey)(platform::Dialog* dialog, int key);
    void (*paintItem)(platform::DialogItem* item);
    // app: the mark on the full-screen window
    void (*markFullScreen)(unsigned long window);
};

}  // extern "C"

constexpr uint32_t velluminePlatformCallsVersion = 1;

namespace platform {

// The table every plugin is given; the kernel's calls are in it from the start.
VelluminePlatformCalls& pluginCalls();

}  // namespace platform
