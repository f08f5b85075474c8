// The screen saver window's procedure: the show starts when the window is
// created, the background stays black, and everything is given back when the
// window is destroyed.
#include "shell/saver.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "picture/decoder.h"
#include "platform/monitorlayout.h"
#include "playback/players.h"
#include "playback/sequencer.h"
#include "resources/resource.h"
#include "shell/config.h"
#include "show/loader.h"

namespace {

// The loaded show, kept from WM_CREATE to WM_DESTROY.
ShowHeader showHeader{};
SlideRecord* slideList = nullptr;

constexpr std::int32_t timerPeriodMs = 50;
// Smooth playback's frame rate where the display does not say its own.
constexpr int defaultRefreshRate = 60;

// "--smooth" as a word of the command line asks for smooth playback whatever
// the settings file says.
bool smoothOnCommandLine() {
    const char* text = GetCommandLineA();
    for (const char* at = std::strstr(text, "--smooth"); at; at = std::strstr(at + 1, "--smooth")) {
        const char after = at[8];
        if ((at == text || at[-1] == ' ') && (after == '\0' || after == ' '))
            return true;
    }
    return false;
}

bool smoothRequested() {
    if (smoothOnCommandLine())
        return true;
    char file[13] = "";
    LoadStringA(hMainInstance, IDS_SETTINGS_FILE, file, sizeof file);
    return GetPrivateProfileIntA(settingsSection, smoothKey, 0, file) != 0;
}

// Smooth playback where it was asked for and the display shows full colour;
// a display with a palette plays classic. Chosen once, before the show loads.
bool chooseStyle(HWND window) {
    choosePictureDepth(PictureDepth::palette);
    usePlaybackStyle(PlaybackStyle::classic, 0);
    if (!smoothRequested())
        return false;
    HDC dc = GetDC(window);
    const bool palette = GetDeviceCaps(dc, NUMCOLORS) != -1;
    const int refresh = GetDeviceCaps(dc, VREFRESH);
    ReleaseDC(window, dc);
    if (palette)
        return false;
    choosePictureDepth(PictureDepth::fullColour);
    usePlaybackStyle(PlaybackStyle::smooth, refresh > 1 ? refresh : defaultRefreshRate);
    return true;
}

// Every monitor on its own: the windows share the one loaded show, and each
// player has its own copy of the header (the smoothing rule is each window's).
int monitorWindows = 0;  // windows of the monitors created since the show was loaded
bool monitorsSmooth = false;
std::vector<std::unique_ptr<ShowHeader>> monitorHeaders;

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

bool chooseShow(char (&path)[showPathSize]) {
    char file[13] = "";
    LoadStringA(hMainInstance, IDS_SETTINGS_FILE, file, sizeof file);
    return chosenShow(file, settingsSection, showKey, path, showPathSize);
}

double displayScaleFor(int width, int height, int fullWidth, int fullHeight) {
    const double windowAspect = static_cast<double>(width) / height;
    const double fullAspect = static_cast<double>(fullWidth) / fullHeight;
    if (windowAspect > fullAspect)
        return static_cast<double>(height) / fullHeight;
    return static_cast<double>(width) / fullWidth;
}

// Loads the show unless the window is destroyed meanwhile; then what was
// loaded is given back at once, and false says the window is gone.
bool loadWhileAlive(const char* showPath) {
    loading = true;
    destroyedWhileLoading = false;
    slideList = loadShow(showPath, showHeader);
    loading = false;
    if (destroyedWhileLoading) {
        unloadShow(slideList, showHeader);
        slideList = nullptr;
        return false;
    }
    return true;
}

void startShow(HWND window, const char* showPath) {
    const bool smooth = chooseStyle(window);
    if (!loadWhileAlive(showPath))
        return;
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
    // Smooth playback always reduces by the area average.
    if (fullWidth > width + 10 || smooth)
        showHeader.smoothScaling = 1;
    const double displayScale = displayScaleFor(width, height, fullWidth, fullHeight);
    startSlide(slideList, window, width, height, displayScale, timerPeriodMs, 0, &showHeader);
}

void startMonitorShow(HWND window, const char* showPath, const MonitorShow& monitor) {
    if (monitorWindows++ == 0) {
        // One style for every monitor, chosen on the first one's display.
        monitorsSmooth = chooseStyle(window);
        if (!loadWhileAlive(showPath)) {
            monitorWindows = 0;
            return;
        }
        if (!slideList)
            reportNothingToPlay(showPath, loadProblemText(lastLoadProblem));
    }
    if (!slideList) {
        DestroyWindow(window);
        return;
    }
    int slides = 0;
    for (const SlideRecord* slide = slideList; slide; slide = slide->next)
        ++slides;
    monitorHeaders.push_back(std::make_unique<ShowHeader>(showHeader));
    ShowHeader& header = *monitorHeaders.back();
    RECT client{};
    GetClientRect(window, &client);
    const int fullWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int fullHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    if (fullWidth > client.right + 10 || monitorsSmooth)
        header.smoothScaling = 1;
    startPlayer(slideList, window, client.right, client.bottom,
                displayScaleFor(client.right, client.bottom, fullWidth, fullHeight), timerPeriodMs,
                firstSlideOf(monitor.index, monitor.count, slides), &header, monitor.index == 0);
}

// The last window of the monitors gives the show back.
void stopMonitorShow(HWND window) {
    if (stopPlayer(window) > 0)
        return;
    unloadShow(slideList, showHeader);
    slideList = nullptr;
    monitorHeaders.clear();
    monitorWindows = 0;
}

LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            char showPath[showPathSize];
            buildShowPath(showPath);
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            const auto* monitor = create ? static_cast<const MonitorShow*>(create->lpCreateParams) : nullptr;
            if (previewRequested())
                break;
            // Only a chosen show may be a folder; the Windows directory's is
            // read as a show file, whatever it is.
            if (chooseShow(showPath) && !showFromFolder(window, showPath, showPathSize)) {
                DestroyWindow(window);
                break;
            }
            if (monitor)
                startMonitorShow(window, showPath, *monitor);
            else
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
            if (hasPlayer(window)) {
                stopMonitorShow(window);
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
