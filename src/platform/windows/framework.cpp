// The screen-saver framework on Windows: process entry, the command-line
// modes, the screen saver window and its message loop, black covers over the
// screen from before the show loads, black covers or mirrors for the other
// monitors (or one window across them all) by the Monitors setting, closing on
// user input and, on the Windows 95 family, the
// password check. The program's side is ScreenSaverProc,
// RegisterDialogClasses and ScreenSaverConfigureDialog.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/monitorlayout.h"
#include "platform/winapi.h"
#include "platform/windows/monitors.h"
#include "resources/resource.h"

#include <imm.h>

HINSTANCE hMainInstance;

namespace {

const char saverClassName[] = "WindowsScreenSaverClass";
const char saverTitle[] = "Screen Saver";
const char coverClassName[] = "VellumineMonitorCover";
const char monitorShowClassName[] = "VellumineMonitorShow";
const int mouseThreshold = 4;  // pixels, horizontal plus vertical distance
// How often a mirror copies the show's window.
const UINT mirrorPeriodMs = 50;
// How often a preview looks whether its parent window is still there.
const UINT parentCheckMs = 250;

enum class Mode { fullScreen, preview };

struct FrameworkState {
    Mode mode = Mode::fullScreen;
    HWND window = nullptr;  // the screen saver window
    HWND parent = nullptr;
    std::vector<HWND> covers;  // the black windows or mirrors on the other monitors
    UINT_PTR parentCheck = 0;  // the preview's timer that watches its parent
    POINT recordedCursor = {0, 0};
    bool closing = false;
    HIMC savedInputContext = nullptr;
    bool windows95 = false;
    bool passwordOn = false;
};
FrameworkState framework;

bool isWindows95Family() {
    return (GetVersion() & 0x80000000u) != 0;
}

template <typename Function>
Function libraryFunction(const char* library, const char* name) {
    HMODULE module = LoadLibraryA(library);
    if (!module)
        return nullptr;
    // GetProcAddress returns a generic function pointer; the exported function
    // has the signature its system documentation gives.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The desktop's "password protected" switch of the Windows 95 family.
bool passwordProtectionOn() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    LONG result = RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && value != 0;
}

// Asks the system's password verifier; true when the window may close. Where
// the verifier is missing nothing can be checked, so the window closes.
bool passwordVerified(HWND window) {
    if (!framework.windows95 || !framework.passwordOn)
        return true;
    using Verify = BOOL(WINAPI*)(HWND);
    Verify verify = libraryFunction<Verify>("password.cpl", "VerifyScreenSavePwd");
    if (!verify)
        return true;
    ShowCursor(TRUE);
    BOOL verified = verify(window);
    ShowCursor(FALSE);
    return verified != FALSE;
}

void recordCursor() {
    GetCursorPos(&framework.recordedCursor);
}

void closeOnInput(HWND window) {
    // A show beside the screen saver window may get input before that
    // window exists (each): there is nothing to close yet.
    if (framework.mode != Mode::fullScreen || framework.closing || !window)
        return;
    if (!passwordVerified(window)) {
        recordCursor();
        SetCursor(nullptr);
        return;
    }
    framework.closing = true;
    PostMessageA(window, WM_CLOSE, 0, 0);
}

bool isOwnWindow(HWND window) {
    DWORD process = 0;
    return window && GetWindowThreadProcessId(window, &process) && process == GetCurrentProcessId();
}

bool isInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The input that ends a full-screen saver, on its own window or on a cover:
// true when the message was such input, with the message's result.
bool handleClosingInput(UINT message, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(nullptr);
            result = TRUE;
            return true;
        case WM_MOUSEMOVE: {
            POINT cursor;
            GetCursorPos(&cursor);
            int distance = std::abs(cursor.x - framework.recordedCursor.x) +
                           std::abs(cursor.y - framework.recordedCursor.y);
            if (distance > mouseThreshold)
                closeOnInput(framework.window);
            return true;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            closeOnInput(framework.window);
            return true;
    }
    return false;
}

// Copies the show's window into a mirror, scaled by one factor to fit in its
// middle; the bands beside it stay black.
void paintMirror(HWND mirror) {
    if (!IsWindow(framework.window) || framework.closing)
        return;
    RECT from, to;
    GetClientRect(framework.window, &from);
    GetClientRect(mirror, &to);
    if (from.right <= 0 || from.bottom <= 0)
        return;
    const double scale = std::min(static_cast<double>(to.right) / from.right,
                                  static_cast<double>(to.bottom) / from.bottom);
    const int width = static_cast<int>(from.right * scale), height = static_cast<int>(from.bottom * scale);
    HDC source = GetDC(framework.window);
    HDC target = GetDC(mirror);
    SetStretchBltMode(target, COLORONCOLOR);
    StretchBlt(target, (to.right - width) / 2, (to.bottom - height) / 2, width, height, source, 0, 0, from.right,
               from.bottom, SRCCOPY);
    ReleaseDC(mirror, target);
    ReleaseDC(framework.window, source);
}

// A black window or a mirror on a monitor beside the primary one; input on
// it closes the screen saver as input on the screen saver window does.
LRESULT CALLBACK coverProc(HWND cover, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result;
    if (framework.window && !framework.closing && handleClosingInput(message, result))
        return result;
    if (message == WM_TIMER) {
        paintMirror(cover);
        return 0;
    }
    return DefWindowProcA(cover, message, wParam, lParam);
}

// The show on a monitor beside the primary one (each): the program's
// procedure plays it; input on it closes the screen saver as input on the
// screen saver window does.
LRESULT CALLBACK monitorShowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result;
    if (!framework.closing && handleClosingInput(message, result))
        return result;
    if (framework.closing && (message == WM_TIMER || isInputMessage(message)))
        return 0;
    return ScreenSaverProc(window, message, wParam, lParam);
}

BOOL CALLBACK collectMonitor(HMONITOR, HDC, LPRECT area, LPARAM data) {
    reinterpret_cast<std::vector<ScreenArea>*>(data)->push_back(
        {area->left, area->top, area->right, area->bottom});
    return TRUE;
}

// The monitors as the system lists them; none where it cannot list them
// (the Windows 95 family before Windows 98 has one monitor and no
// EnumDisplayMonitors).
std::vector<ScreenArea> listMonitors() {
    using Enumerate = BOOL(WINAPI*)(HDC, LPCRECT, MONITORENUMPROC, LPARAM);
    Enumerate enumerate = libraryFunction<Enumerate>("user32.dll", "EnumDisplayMonitors");
    std::vector<ScreenArea> monitors;
    if (!enumerate || !enumerate(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&monitors)))
        monitors.clear();
    return monitors;
}

// A window over each area, black, or a mirror of the show's window. The
// covers are made first, so that the screen saver window, made after them,
// lies above them where a monitor overlaps the primary one.
bool registerCoverClass(HINSTANCE instance) {
    static bool registered = false;
    if (registered)
        return true;
    WNDCLASSA coverClass = {};
    coverClass.lpfnWndProc = coverProc;
    coverClass.hInstance = instance;
    coverClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    coverClass.lpszClassName = coverClassName;
    registered = RegisterClassA(&coverClass) != 0;
    return registered;
}

HWND makeCover(HINSTANCE instance, const ScreenArea& area) {
    HWND cover = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, coverClassName, "",
                                 WS_POPUP | WS_VISIBLE, area.left, area.top, area.right - area.left,
                                 area.bottom - area.top, nullptr, nullptr, instance, nullptr);
    if (cover)
        framework.covers.push_back(cover);
    return cover;
}

void openCovers(HINSTANCE instance, const std::vector<ScreenArea>& covers, bool mirrors) {
    if (covers.empty() || !registerCoverClass(instance))
        return;
    for (const ScreenArea& area : covers) {
        HWND cover = makeCover(instance, area);
        if (cover && mirrors)
            SetTimer(cover, 1, mirrorPeriodMs, nullptr);
    }
}

// Black covers over the places of the windows that will show, painted and on
// the screen at once: the creation of the window that loads the show keeps the
// thread from its message loop for as long as the load takes, and the screen
// is black meanwhile.
void blackenWhileLoading(HINSTANCE instance, const std::vector<ScreenArea>& shows) {
    if (!registerCoverClass(instance))
        return;
    for (const ScreenArea& show : shows) {
        if (HWND cover = makeCover(instance, show))
            UpdateWindow(cover);
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    GdiFlush();
}

// Covers every monitor that the screen saver window will not cover.
void coverOtherMonitors(HINSTANCE instance, const ScreenArea& show) {
    openCovers(instance, monitorCovers(listMonitors(), show), false);
}

// Shows of their own on the monitors beside the primary (each), made before
// the screen saver window as the covers are; each is told which of count it is.
void openMonitorShows(HINSTANCE instance, const std::vector<MonitorPlacement>& placements) {
    WNDCLASSA showClass = {};
    showClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    showClass.lpfnWndProc = monitorShowProc;
    showClass.hInstance = instance;
    showClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    showClass.lpszClassName = monitorShowClassName;
    if (!RegisterClassA(&showClass))
        return;
    const int count = static_cast<int>(placements.size());
    for (int k = 1; k < count; ++k) {
        MonitorShow monitor{k, count};
        const ScreenArea& area = placements[k].area;
        HWND show = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, monitorShowClassName, "",
                                    WS_POPUP | WS_VISIBLE, area.left, area.top, area.right - area.left,
                                    area.bottom - area.top, nullptr, nullptr, instance, &monitor);
        if (show)
            framework.covers.push_back(show);
    }
}

// Where the show's window goes by the Monitors setting, with the windows
// beside it made: primary as ever (the screen's size at 0,0, the other
// monitors covered black), mirror with mirrors on the others, span one window
// over the rectangle that bounds them all, each a show of its own on every
// other monitor. monitor is set for the screen saver window of each.
ScreenArea placeWindows(HINSTANCE instance, MonitorsMode mode, MonitorShow& monitor, bool& eachMonitor) {
    const ScreenArea screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    eachMonitor = false;
    if (mode == MonitorsMode::primary) {
        coverOtherMonitors(instance, screen);
        return screen;
    }
    const std::vector<ScreenArea> monitors = listMonitors();
    std::size_t primary = 0;
    while (primary < monitors.size() && !(monitors[primary].left == 0 && monitors[primary].top == 0))
        ++primary;
    const std::vector<MonitorPlacement> placements = placeMonitors(mode, monitors, primary, 0);
    if (placements.empty()) {
        coverOtherMonitors(instance, screen);
        return screen;
    }
    if (mode == MonitorsMode::each) {
        if (placements.size() > 1) {
            std::vector<ScreenArea> shows;
            for (const MonitorPlacement& placement : placements)
                shows.push_back(placement.area);
            blackenWhileLoading(instance, shows);
            openMonitorShows(instance, placements);
            monitor = {0, static_cast<int>(placements.size())};
            eachMonitor = true;
        }
        return placements.front().area;
    }
    std::vector<ScreenArea> covers;
    for (std::size_t i = 1; i < placements.size(); ++i)
        covers.push_back(placements[i].area);
    openCovers(instance, covers, true);
    return placements.front().area;
}

void removeCovers() {
    for (HWND cover : framework.covers)
        DestroyWindow(cover);
    framework.covers.clear();
}

// The class's window procedure: the framework's own handling around the
// program's ScreenSaverProc.
LRESULT CALLBACK frameworkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCCREATE:
            framework.window = window;
            break;
        case WM_CREATE:
            framework.savedInputContext = ImmAssociateContext(window, nullptr);
            recordCursor();
            if (framework.mode == Mode::fullScreen) {
                SetCursor(nullptr);
                if (framework.windows95 && framework.passwordOn) {
                    BOOL previous;
                    SystemParametersInfoA(SPI_SCREENSAVERRUNNING, TRUE, &previous, 0);
                }
            }
            break;
        case WM_DESTROY:
            removeCovers();
            ImmAssociateContext(window, framework.savedInputContext);
            if (framework.mode == Mode::fullScreen && framework.windows95 && framework.passwordOn) {
                BOOL previous;
                SystemParametersInfoA(SPI_SCREENSAVERRUNNING, FALSE, &previous, 0);
            }
            PostQuitMessage(0);
            break;
        case WM_SETTEXT:
            return FALSE;
        case WM_SYSCOMMAND:
            if (framework.mode == Mode::fullScreen) {
                switch (wParam & 0xFFF0) {
                    case SC_SCREENSAVE:
                    case SC_NEXTWINDOW:
                    case SC_PREVWINDOW:
                    case SC_TASKLIST:
                        return FALSE;
                }
            }
            break;
        case WM_HELP:
        case WM_CONTEXTMENU:
            if (framework.mode == Mode::preview) {
                WPARAM forwarded =
                    message == WM_CONTEXTMENU ? reinterpret_cast<WPARAM>(framework.parent) : wParam;
                return SendMessageA(framework.parent, message, forwarded, lParam);
            }
            break;
        case WM_PAINT:
            if (framework.closing) {
                ValidateRect(window, nullptr);
                return 0;
            }
            break;
        case WM_TIMER:
            if (framework.closing)
                return 0;
            break;
        default:
            if (framework.closing && isInputMessage(message))
                return 0;
            break;
    }
    return ScreenSaverProc(window, message, wParam, lParam);
}

// A preview ends with its parent: the host that made the parent may end
// without destroying it, and then only the parent's handle going stale tells.
// A window-less timer, because a window the system took away with its
// parent gets no timer messages either. When the preview's own window is gone
// already, its destruction is handed to the window procedure here, so that the
// show is still given back.
void CALLBACK checkParent(HWND, UINT, UINT_PTR, DWORD) {
    if (IsWindow(framework.parent))
        return;
    KillTimer(nullptr, framework.parentCheck);
    framework.parentCheck = 0;
    if (IsWindow(framework.window))
        DestroyWindow(framework.window);
    else
        frameworkProc(framework.window, WM_DESTROY, 0, 0);
}

bool registerSaverClass(HINSTANCE instance) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = frameworkProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_VELLUMINE));
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = saverClassName;
    return RegisterClassA(&windowClass) != 0;
}

int runMessageLoop() {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}

int runFullScreen(HINSTANCE instance) {
    if (HWND running = FindWindowA(saverClassName, saverTitle)) {
        SetForegroundWindow(running);
        return 0;
    }
    if (!registerSaverClass(instance))
        return -1;
    framework.mode = Mode::fullScreen;
    framework.passwordOn = framework.windows95 && passwordProtectionOn();
    // The show keeps the primary monitor, whose size is the screen's, unless
    // the Monitors setting spreads it.
    MonitorShow monitor;
    bool eachMonitor = false;
    // The shows beside the screen saver window measure the pointer's moves
    // from here, until that window records it again.
    recordCursor();
    const ScreenArea show = placeWindows(instance, readMonitorsSetting(), monitor, eachMonitor);
    if (!eachMonitor)
        blackenWhileLoading(instance, {show});
    HWND window = CreateWindowExA(WS_EX_TOPMOST, saverClassName, saverTitle, WS_POPUP | WS_VISIBLE, show.left,
                                  show.top, show.right - show.left, show.bottom - show.top, nullptr, nullptr,
                                  instance, eachMonitor ? &monitor : nullptr);
    if (!window || !IsWindow(window)) {
        removeCovers();
        return 0;
    }
    SetForegroundWindow(window);
    return runMessageLoop();
}

int runPreview(HINSTANCE instance, HWND parent) {
    if (!IsWindow(parent))
        return -1;
    if (!registerSaverClass(instance))
        return -1;
    framework.mode = Mode::preview;
    framework.parent = parent;
    RECT client;
    GetClientRect(parent, &client);
    HWND window = CreateWindowExA(0, saverClassName, "Preview", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                  client.bottom, parent, nullptr, instance, nullptr);
    if (!window || !IsWindow(window))
        return 0;
    framework.parentCheck = SetTimer(nullptr, 0, parentCheckMs, checkParent);
    return runMessageLoop();
}

INT_PTR CALLBACK configureDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

int runConfiguration(HINSTANCE instance, HWND owner) {
    if (!RegisterDialogClasses(instance))
        return -1;
    return static_cast<int>(
        DialogBoxParamA(instance, MAKEINTRESOURCEA(DLG_SCRNSAVECONFIGURE), owner, configureDialogProc, 0));
}

int runPasswordChange(HWND parent) {
    if (!framework.windows95)
        return -1;
    using ChangePassword = DWORD(WINAPI*)(LPCSTR, HWND, DWORD, LPVOID);
    ChangePassword change = libraryFunction<ChangePassword>("mpr.dll", "PwdChangePasswordA");
    if (!change)
        return -1;
    change("SCRSAVE", parent, 0, nullptr);
    return 0;
}

const char* skipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    return text;
}

// The decimal window handle after a mode letter, as in "/p 1234" or "/c:1234".
HWND parseHandle(const char* text) {
    text = skipBlanks(text);
    if (*text == ':')
        text = skipBlanks(text + 1);
    return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoul(text, nullptr, 10)));
}

}  // namespace

LRESULT WINAPI DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (framework.mode == Mode::fullScreen && !framework.closing) {
        LRESULT result;
        if (handleClosingInput(message, result))
            return result;
        switch (message) {
            // Only the screen saver window's loss of the focus counts: a
            // show beside it (each) may be activated as it appears and lose
            // the focus to the screen saver window.
            case WM_ACTIVATE:
                // A box of the program's own (the load's messages) takes the
                // activation from the window; the user has not come back.
                if (LOWORD(wParam) == WA_INACTIVE && window == framework.window &&
                    !isOwnWindow(reinterpret_cast<HWND>(lParam)))
                    closeOnInput(window);
                break;
            case WM_ACTIVATEAPP:
                if (!wParam && window == framework.window)
                    closeOnInput(window);
                break;
            // A monitor came or went (or changed its size): the windows no
            // longer lie where they should, and the saver ends as on input.
            case WM_DISPLAYCHANGE:
                if (window == framework.window)
                    closeOnInput(window);
                break;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    hMainInstance = instance;
    framework.windows95 = isWindows95Family();
    const char* text = commandLine ? commandLine : "";
    while (*text == ' ' || *text == '\t' || *text == '-' || *text == '/')
        ++text;
    switch (*text) {
        case 's':
        case 'S':
            return runFullScreen(instance);
        case 'p':
        case 'P':
        case 'l':
        case 'L':
            return runPreview(instance, parseHandle(text + 1));
        case 'c':
        case 'C':
            return runConfiguration(instance, GetForegroundWindow());
        case 'a':
        case 'A': {
            HWND parent = parseHandle(text + 1);
            return runPasswordChange(IsWindow(parent) ? parent : GetForegroundWindow());
        }
        case '\0':
            return runConfiguration(instance, nullptr);
        default:
            return -1;
    }
}
