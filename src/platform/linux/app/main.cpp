// The screen-saver framework's entry on Linux: reads the command line, picks
// the mode, and for a show chooses the display driver (SDL2 full screen or in
// a window of its own, or the host's X window), runs the message loop over it
// and closes in order on input, on the host's window going away, on the X
// server's loss and on SIGTERM, SIGINT or SIGHUP.
#include <string>
#include <vector>

#include "platform/linux/app/hostwindow.h"
#include "platform/linux/app/marker.h"
#include "platform/linux/app/sdlscreen.h"
#include "platform/linux/app/signals.h"
#include "platform/linux/framework/framework.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/loop.h"

namespace platform {

namespace {

HWND screenWindow = nullptr;
const DisplayDriver* driver = nullptr;
// Set when the X server went away; nothing is drawn from then on.
bool displayLost = false;

void closeDisplay() {
    useDisplayDriver(nullptr);
    closeAudio();
    driver->close();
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
    useDisplayDriver(nullptr);
    if (liveWindow(screenWindow))
        DestroyWindow(screenWindow);
    closeAudio();
}

int runWindow(const FrameworkCommand& command) {
    catchSignals();
    ScreenRequest request;
    WindowMode mode = WindowMode::fullScreen;
    switch (command.target) {
        case FrameworkTarget::fullScreen:
            if (raiseRunningFullScreen())
                return 0;
            driver = sdlDisplay();
            break;
        case FrameworkTarget::ownWindow:
            request.kind = ScreenKind::ownWindow;
            mode = WindowMode::ownWindow;
            driver = sdlDisplay();
            break;
        case FrameworkTarget::root:
        case FrameworkTarget::windowId:
            request = {ScreenKind::hostWindow, command.target == FrameworkTarget::windowId ? command.windowId : 0};
            mode = WindowMode::preview;
            driver = &hostWindowDisplay();
            break;
    }
    if (!driver)
        return 1;
    int width = 0, height = 0;
    if (const int failure = driver->open(request, width, height)) {
        driver->close();
        return failure;
    }

    useDisplayDriver(driver);
    whenDisplayLost(closeOnDisplayLoss);
    setMessageBoxMode(MessageBoxMode::interactive);
    screenWindow = createFrameworkWindow(width, height, mode);
    int result = 0;
    if (screenWindow)
        result = messageLoop(screenWindow, endRequested);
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
