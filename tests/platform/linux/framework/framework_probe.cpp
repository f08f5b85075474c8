// A screen saver for the framework's tests: it records what reaches its
// procedure in the file named by PROBE_LOG, paints its window a known colour
// and runs a timer, so a test can watch the real framework from outside. With
// PROBE_INPUT set it records the input too, and the first tick after each:
// the loop turns to a timer only once what was posted has run, so that tick
// says the input has had its effect. PROBE_BOX is the text of a box to show
// at creation.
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

void noteInput(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!std::getenv("PROBE_INPUT"))
        return;
    char line[64];
    if (message == WM_MOUSEMOVE)
        std::snprintf(line, sizeof line, "move %d %d", static_cast<SHORT>(LOWORD(lParam)),
                      static_cast<SHORT>(HIWORD(lParam)));
    else
        std::snprintf(line, sizeof line, "key %u", static_cast<unsigned>(wParam));
    note(line);
    ticked = false;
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
            if (const char* text = std::getenv("PROBE_BOX"))
                MessageBoxA(window, text, "Probe", MB_OK);
            break;
        }
        case WM_MOUSEMOVE:
        case WM_KEYDOWN:
            noteInput(message, wParam, lParam);
            break;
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
