// The screen-saver framework on Windows: process entry, the command-line
// modes, the screen saver window and its message loop, closing on user input
// and, on the Windows 95 family, the password check. The program's side is
// ScreenSaverProc, RegisterDialogClasses and ScreenSaverConfigureDialog.
#include <cstdlib>

#include "platform/winapi.h"
#include "resources/resource.h"

#include <imm.h>

HINSTANCE hMainInstance;

namespace {

const char saverClassName[] = "WindowsScreenSaverClass";
const char saverTitle[] = "Screen Saver";
const int mouseThreshold = 4;  // pixels, horizontal plus vertical distance

enum class Mode { fullScreen, preview };

struct FrameworkState {
    Mode mode = Mode::fullScreen;
    HWND parent = nullptr;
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
    if (framework.mode != Mode::fullScreen || framework.closing)
        return;
    if (!passwordVerified(window)) {
        recordCursor();
        SetCursor(nullptr);
        return;
    }
    framework.closing = true;
    PostMessageA(window, WM_CLOSE, 0, 0);
}

bool isInputMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// The class's window procedure: the framework's own handling around the
// program's ScreenSaverProc.
LRESULT CALLBACK frameworkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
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
    HWND window = CreateWindowExA(WS_EX_TOPMOST, saverClassName, saverTitle, WS_POPUP | WS_VISIBLE, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                  nullptr, instance, nullptr);
    if (!window || !IsWindow(window))
        return 0;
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
        switch (message) {
            case WM_SETCURSOR:
                SetCursor(nullptr);
                return TRUE;
            case WM_MOUSEMOVE: {
                POINT cursor;
                GetCursorPos(&cursor);
                int distance = std::abs(cursor.x - framework.recordedCursor.x) +
                               std::abs(cursor.y - framework.recordedCursor.y);
                if (distance > mouseThreshold)
                    closeOnInput(window);
                return 0;
            }
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
            case WM_XBUTTONDOWN:
                closeOnInput(window);
                return 0;
            case WM_ACTIVATE:
                if (LOWORD(wParam) == WA_INACTIVE)
                    closeOnInput(window);
                break;
            case WM_ACTIVATEAPP:
                if (!wParam)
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
