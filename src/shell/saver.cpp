// The screen saver window's procedure: the show starts when the window is
// created, the background stays black, and everything is given back when the
// window is destroyed.
#include "shell/saver.h"

#include <cstring>
#include <initializer_list>

#include "picture/decoder.h"
#include "playback/sequencer.h"
#include "resources/resource.h"
#include "show/loader.h"

namespace {

// The loaded show, kept from WM_CREATE to WM_DESTROY.
ShowHeader showHeader{};
SlideRecord* slideList = nullptr;

constexpr std::int32_t timerPeriodMs = 50;

// While WM_CREATE loads the show, a box of the load runs a message loop, in
// which input or the host can close the window. Its destruction then only
// asks the load to stop: the load still owns what it has made and gives it
// all back itself, and the show is not started on a window that is gone.
bool loading = false;
bool destroyedWhileLoading = false;

bool previewRequested() {
    const char* text = GetCommandLineA();
    return std::strstr(text, "/p") || std::strstr(text, "/P");
}

}  // namespace

void buildShowPath(char (&path)[showPathSize]) {
    char directory[256] = "";
    char name[256] = "";
    const UINT directoryLength = GetWindowsDirectoryA(directory, sizeof directory);
    if (directoryLength >= sizeof directory)
        directory[0] = '\0';
    LoadStringA(hMainInstance, IDS_DESCRIPTION, name, sizeof name);
    const char separator[2] = {pathSeparator, '\0'};
    path[0] = '\0';
    for (const char* part :
         {static_cast<const char*>(directory), separator, static_cast<const char*>(name), ".DAT"}) {
        std::strncat(path, part, showPathSize - 1 - std::strlen(path));
    }
}

double displayScaleFor(int width, int height, int fullWidth, int fullHeight) {
    const double windowAspect = static_cast<double>(width) / height;
    const double fullAspect = static_cast<double>(fullWidth) / fullHeight;
    if (windowAspect > fullAspect)
        return static_cast<double>(height) / fullHeight;
    return static_cast<double>(width) / fullWidth;
}

void startShow(HWND window, const char* showPath) {
    loading = true;
    destroyedWhileLoading = false;
    slideList = loadShow(showPath, showHeader);
    loading = false;
    if (destroyedWhileLoading) {
        unloadShow(slideList, showHeader);
        slideList = nullptr;
        return;
    }
    if (!slideList) {
        reportNothingToPlay(showPath, loadProblemText(lastLoadProblem));
        DestroyWindow(window);
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    const int fullWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int fullHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    if (fullWidth > width + 10)
        showHeader.smoothScaling = 1;
    const double displayScale = displayScaleFor(width, height, fullWidth, fullHeight);
    startSlide(slideList, window, width, height, displayScale, timerPeriodMs, 0, &showHeader);
}

LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            char showPath[showPathSize];
            buildShowPath(showPath);
            if (!previewRequested())
                startShow(window, showPath);
            break;
        }
        case WM_ERASEBKGND: {
            RECT client{};
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client,
                     static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return 0;
        }
        case WM_DESTROY:
            if (loading) {
                // The program is ending: nothing more of the load is said.
                destroyedWhileLoading = true;
                loadStopRequested = true;
                break;
            }
            stopShow();
            unloadShow(slideList, showHeader);
            slideList = nullptr;
            break;
        default:
            break;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

BOOL WINAPI RegisterDialogClasses(HANDLE) {
    return TRUE;
}
