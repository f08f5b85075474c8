// The screen-saver framework's entry on Linux: reads the command line, picks
// the mode, and for a show chooses the display driver (SDL2 full screen or in
// a window of its own, or the host's X window), runs the message loop over it
// and closes in order on input, on the host's window going away, on the X
// server's loss and on SIGTERM, SIGINT or SIGHUP.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/display/hostwindow.h"
#include "platform/linux/display/marker.h"
#include "platform/linux/framework/framework.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/mm/sound.h"
#include "platform/linux/user/loop.h"
#include "platform/linux/user/messagebox.h"
#include "resources/resource.h"
#include "platform/winapi.h"

namespace platform {

namespace {

HWND screenWindow = nullptr;
ActiveDisplay display;
// Set when the X server went away; nothing is drawn from then on.
bool displayLost = false;

void closeDisplay() {
    useDisplay({});
    closeAudio();
    display.driver->close(display.context);
    display = {};
}

bool endRequested() {
    return pendingSignal() != 0;
}

// The X server went away (the session ended, the server was killed): the
// show is closed in order, without drawing, and its temporary files go with it.
void closeOnDisplayLoss() {
    if (displayLost)
        return;
    displayLost = true;
    useDisplay({});
    if (liveWindow(screenWindow))
        DestroyWindow(screenWindow);
    closeAudio();
}

// Only a display that answers is played on: without one, SDL would fall back
// to a driver nobody sees. The connection is held until the driver has its
// own: an X server whose last client leaves resets itself, and turns away the
// connections that come meanwhile.
constexpr int connectAttempts = 4;
constexpr useconds_t connectRetryMicroseconds = 100000;

::Display* connectToDisplay() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::fprintf(stderr, "vellumine: no display: DISPLAY is not set\n");
        return nullptr;
    }
    // A server under load may turn a connection away for a moment (its
    // queue of connections to accept is full); a server that is gone stays
    // gone, so a few short tries cost a missing display only a moment.
    ::Display* x = XOpenDisplay(name);
    for (int attempt = 1; !x && attempt < connectAttempts; ++attempt) {
        usleep(connectRetryMicroseconds);
        x = XOpenDisplay(name);
    }
    if (!x)
        std::fprintf(stderr, "vellumine: no display: cannot open the X display %s\n", name);
    return x;
}

// The show's path is the Windows directory, '/', the name and ".DAT" in 255
// characters; a longer directory is said, rather than read as "/Vellumine.DAT".
bool showPathFits() {
    char name[256] = {};
    LoadStringA(hMainInstance, IDS_DESCRIPTION, name, sizeof name);
    char directory[256];
    const UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    const std::size_t room = 255 - 1 - std::strlen(name) - std::strlen(".DAT");
    if (length == 0) {
        std::fprintf(stderr, "vellumine: no folder for the show: neither VELLUMINE_WINDIR nor HOME is set\n");
        return false;
    }
    if (length >= sizeof directory || length > room) {
        std::fprintf(stderr, "vellumine: the show's folder is too long (%u characters, at most %zu)\n",
                     length >= sizeof directory ? length - 1 : length, room);
        return false;
    }
    return true;
}

// A box's message under a host goes on the host's window.
void showMessageOnHostWindow(const char* caption, const char* text) {
    showMessageOnHost(display.context, caption, text);
}

// Chooses the driver for the command's target by its name and opens it; 0, or
// the exit code.
int openDriver(const FrameworkCommand& command, WindowMode& mode, int& width, int& height) {
    ScreenRequest request;
    const char* name = "sdl";
    switch (command.target) {
        case FrameworkTarget::fullScreen:
            if (raiseRunningFullScreen())
                return 0;
            request.monitors = command.monitors ? *command.monitors : readMonitorsSetting();
            break;
        case FrameworkTarget::ownWindow:
            request.kind = ScreenKind::ownWindow;
            mode = WindowMode::ownWindow;
            break;
        case FrameworkTarget::root:
        case FrameworkTarget::windowId:
            request = {ScreenKind::hostWindow, command.target == FrameworkTarget::windowId ? command.windowId : 0};
            mode = WindowMode::preview;
            name = "hostwindow";
            break;
    }
    const DisplayDriver* driver = findDisplayDriver(name);
    if (!driver)
        return 1;
    void* context = driver->create ? driver->create() : nullptr;
    if (driver->create && !context) {
        std::fprintf(stderr, "vellumine: no memory for the display\n");
        return 1;
    }
    if (const int failure = driver->open(context, request, width, height)) {
        driver->close(context);
        return failure;
    }
    display = {driver, context};
    return 0;
}

int runWindow(const FrameworkCommand& command) {
    ::Display* probe = connectToDisplay();
    if (!probe)
        return 1;
    WindowMode mode = WindowMode::fullScreen;
    int width = 0, height = 0;
    const int failure = openDriver(command, mode, width, height);
    XCloseDisplay(probe);
    if (!display.driver)
        return failure;

    useDisplay(display);
    whenDisplayLost(closeOnDisplayLoss);
    // Under a host nobody could answer a box of our own: its message goes on
    // the host's window.
    const bool hosted = mode == WindowMode::preview;
    setMessageBoxMode(hosted ? MessageBoxMode::hostWindow : MessageBoxMode::interactive);
    setHostMessagePresenter(hosted ? showMessageOnHostWindow : nullptr);
    // Every monitor on its own (each): a window for each, the first (the
    // primary's) the one the loop and the input belong to.
    std::vector<std::pair<int, int>> beside;
    int besideWidth = 0, besideHeight = 0;
    while (mode == WindowMode::fullScreen && display.driver->besideShow &&
           display.driver->besideShow(display.context, static_cast<int>(beside.size()) + 1, besideWidth,
                                      besideHeight))
        beside.emplace_back(besideWidth, besideHeight);
    const int monitors = static_cast<int>(beside.size()) + 1;
    const MonitorShow primary{0, monitors};
    screenWindow = createFrameworkWindow(width, height, mode, monitors > 1 ? &primary : nullptr);
    std::vector<HWND> besideWindows;
    for (int i = 1; screenWindow && i < monitors; ++i) {
        const MonitorShow monitor{i, monitors};
        if (HWND window = createFrameworkWindow(beside[i - 1].first, beside[i - 1].second, mode, &monitor))
            besideWindows.push_back(window);
    }
    int result = nothingToPlay() ? 1 : 0;
    if (screenWindow && liveWindow(screenWindow)) {
        setOrderlyClose(true);
        result = messageLoop(screenWindow, endRequested);
        setOrderlyClose(false);
    }
    // The shows beside the first end with it, and the last gives the show back.
    for (HWND window : besideWindows)
        if (liveWindow(window))
            DestroyWindow(window);
    closeDisplay();
    if (pendingSignal())
        endBySignal(pendingSignal());
    return result;
}

INT_PTR CALLBACK configureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

}  // namespace

int runScreenSaver(int argc, char** argv) {
    catchSignals();
    const FrameworkCommand command = parseFrameworkCommand(std::vector<std::string>(argv + 1, argv + argc));
    // The show's name is no part of the line the window procedure searches
    // for "/p": a folder such as /home/pat/photos would keep it from playing.
    std::vector<char*> line(argv, argv + argc);
    if (command.showArgument >= 0)
        line.erase(line.begin() + 1 + command.showArgument);
    setCommandLine(commandLineFrom(static_cast<int>(line.size()), line.data()));
    setCommandLineShow(command.show);
    switch (command.mode) {
        case FrameworkMode::help:
            std::fputs(frameworkUsage(), stdout);
            return 0;
        case FrameworkMode::version:
            std::printf("vellumine %s\n", VELLUMINE_VERSION);
            return 0;
        case FrameworkMode::usageError:
        case FrameworkMode::invalid:
        case FrameworkMode::passwordChange:
            if (!command.problem.empty())
                std::fprintf(stderr, "vellumine: %s\nTry 'vellumine --help' for more information.\n",
                             command.problem.c_str());
            return command.mode == FrameworkMode::usageError ? 2 : -1;
        default:
            break;
    }
    if (*tmpdirRefusal())
        std::fprintf(stderr, "vellumine: TMPDIR %s; using /tmp\n", tmpdirRefusal());
    if (!showPathFits())
        return 1;
    switch (command.mode) {
        case FrameworkMode::configure: {
            setMessageBoxMode(MessageBoxMode::interactive);
            // Linux has no foreground window to own the dialog.
            // The dialog's result (1 after OK, 0 after Cancel) is the exit code.
            // A dialog that cannot be shown (no display, or no GTK plugin; each
            // said on standard error) ends with 1, as every mode without a
            // display does, rather than with its -1.
            if (!RegisterDialogClasses(hMainInstance))
                return 0;
            const INT_PTR result =
                DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2003), nullptr, configureDialog, 0);
            return result == -1 ? 1 : static_cast<int>(result);
        }
        case FrameworkMode::show:
        case FrameworkMode::preview:
            return runWindow(command);
        default:
            return -1;
    }
}

}  // namespace platform

int main(int argc, char** argv) {
    return platform::runScreenSaver(argc, argv);
}
