// The screen-saver framework's entry on Linux: reads the command line, picks
// the mode, and for a show opens the screen (SDL2 full screen or in a window
// of its own, or the host's X window), runs the message loop and closes in
// order on input, on the host's window going away, on the X server's loss and
// on SIGTERM, SIGINT or SIGHUP.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/app/hostwindow.h"
#include "platform/linux/app/loop.h"
#include "platform/linux/app/marker.h"
#include "platform/linux/app/sdlscreen.h"
#include "platform/linux/app/signals.h"
#include "platform/linux/framework/framework.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"

namespace platform {

namespace {

HWND screenWindow = nullptr;
// Set when the X server went away; nothing is drawn from then on.
bool displayLost = false;

void present() {
    if (displayLost)
        return;
    Window* window = liveWindow(screenWindow);
    if (!window)
        return;
    if (hostWindowOpen())
        presentToHost(window->frame);
    else if (sdlScreen())
        presentToSdl(window->frame);
}

bool cursorPosition(Window*, POINT* at) {
    return sdlCursorPosition(at);
}

void closeDisplay() {
    closeSdlScreen();
    displayHooks = {};
    closeAudio();
    // SDL_Quit is left to the process's end: it would unload the X libraries
    // SDL opened, and the caches they keep would then show up as leaks of
    // unknown origin in sanitizer runs.
    closeHostWindow();
}

// The X server went away (the session ended, the server was killed): the
// show is closed in order, without drawing, and its temporary files go with it.
void closeOnDisplayLoss() {
    if (displayLost)
        return;
    displayLost = true;
    if (liveWindow(screenWindow))
        DestroyWindow(screenWindow);
    closeAudio();
}

int runWindow(const FrameworkCommand& command) {
    prepareSdl();
    catchSignals();
    const bool hosted =
        command.target == FrameworkTarget::root || command.target == FrameworkTarget::windowId;
    if (!hosted && !startSdlVideo())
        return 1;

    WindowMode mode = WindowMode::fullScreen;
    int width = metrics.screenWidth, height = metrics.screenHeight;
    switch (command.target) {
        case FrameworkTarget::fullScreen:
            if (raiseRunningFullScreen()) {
                closeDisplay();
                return 0;
            }
            openFullScreen(width, height);
            break;
        case FrameworkTarget::ownWindow:
            mode = WindowMode::ownWindow;
            width = std::min(1024, std::max(160, metrics.screenWidth * 3 / 4));
            height = std::min(768, std::max(120, metrics.screenHeight * 3 / 4));
            openOwnWindow(width, height);
            break;
        case FrameworkTarget::root:
        case FrameworkTarget::windowId:
            mode = WindowMode::preview;
            if (const int failure = openHostWindow(command, width, height)) {
                closeDisplay();
                return failure;
            }
            break;
    }
    if (!sdlScreen() && !hostWindowOpen()) {
        std::fprintf(stderr, "vellumine: cannot create the window: %s\n", sdlError());
        closeDisplay();
        return command.mode == FrameworkMode::preview ? -1 : 1;
    }

    displayHooks.present = present;
    displayHooks.cursorPosition = cursorPosition;
    whenDisplayLost(closeOnDisplayLoss);
    setMessageBoxMode(MessageBoxMode::interactive);
    screenWindow = createFrameworkWindow(width, height, mode);
    int result = 0;
    if (screenWindow) {
        present();
        // Right after creation SDL reports an X window other than the one it
        // shows, so the mark goes on once the first frame is up.
        if (command.target == FrameworkTarget::fullScreen)
            markFullScreen(sdlScreen());
        result = messageLoop(screenWindow);
    }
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
    setCommandLine(commandLineFrom(argc, argv));
    const FrameworkCommand command = parseFrameworkCommand(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.mode) {
        case FrameworkMode::invalid:
        case FrameworkMode::passwordChange:
            return -1;
        case FrameworkMode::configure:
            setMessageBoxMode(MessageBoxMode::interactive);
            // Linux has no foreground window to own the dialog.
            // The dialog's result (1 after OK, 0 after Cancel) is the exit code.
            if (!RegisterDialogClasses(hMainInstance))
                return 0;
            return static_cast<int>(
                DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2003), nullptr, configureDialog, 0));
        case FrameworkMode::show:
        case FrameworkMode::preview:
            return runWindow(command);
    }
    return -1;
}

}  // namespace platform

int main(int argc, char** argv) {
    return platform::runScreenSaver(argc, argv);
}
