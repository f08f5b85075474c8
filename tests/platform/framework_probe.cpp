// A screen saver for the framework's tests: it records what reaches its
// procedure in the file named by PROBE_LOG, paints its window a known colour
// and runs a timer, so a test can watch the real framework from outside.
#include <cstdio>
#include <cstdlib>

#include "platform/winapi.h"

namespace {

void note(const char* text) {
    const char* path = std::getenv("PROBE_LOG");
    if (!path)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", text);
        std::fclose(file);
    }
}

bool ticked = false;
void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!ticked)
        note("tick");
    ticked = true;
}

}  // namespace

LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            RECT client{};
            GetClientRect(window, &client);
            char line[64];
            std::snprintf(line, sizeof line, "create %ldx%ld", static_cast<long>(client.right),
                          static_cast<long>(client.bottom));
            note(line);
            SetTimer(nullptr, 0, 50, tick);
            break;
        }
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(window, &client);
            HBRUSH brush = CreateSolidBrush(RGB(0x20, 0x40, 0x80));
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            DeleteObject(brush);
            note("erase");
            return 0;
        }
        case WM_DESTROY:
            note("destroy");
            break;
        default:
            break;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

BOOL WINAPI RegisterDialogClasses(HANDLE) {
    return TRUE;
}

BOOL WINAPI ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                               LPARAM) {
    char line[96];
    std::snprintf(line, sizeof line, "dialog %u owner %s procedure %s instance %s",
                  static_cast<unsigned>(reinterpret_cast<UINT_PTR>(templateName)), owner ? "some" : "none",
                  procedure ? "set" : "none", instance == hMainInstance ? "main" : "other");
    note(line);
    return 1;
}
