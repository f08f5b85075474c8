// The screen-saver framework's window side (framework.cpp): the procedure in
// front of ScreenSaverProc and the creation of its window.
#pragma once

#include "platform/linux/user/windows.h"

namespace platform {

// Creates a window whose procedure is the framework's, sends WM_CREATE and
// then WM_ERASEBKGND. Null when the window was destroyed during creation.
HWND createFrameworkWindow(int width, int height, WindowMode mode);
// Whether the window's show could not play (reportNothingToPlay) since the
// last creation.
bool nothingToPlay();
// The framework's procedure in front of ScreenSaverProc.
LRESULT CALLBACK frameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform

// Creates a top-level window of the given client size whose procedure is
// ScreenSaverProc behind the framework (WM_CREATE, then WM_ERASEBKGND).
// Returns null when the window was destroyed during its creation. The window
// behaves as the full-screen one: input messages sent to it (WM_KEYDOWN,
// WM_MOUSEMOVE, ...) close it by the framework's rules; the first
// WM_MOUSEMOVE records the cursor position that later moves are measured from.
HWND createScreenSaverWindow(int width, int height);
enum class ScreenSaverWindowKind {
    fullScreen,  // closes on input
    preview,     // ignores input
};
HWND createScreenSaverWindow(int width, int height, ScreenSaverWindowKind kind);
