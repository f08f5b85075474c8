// The screen-saver framework's window side (framework.cpp): the procedure in
// front of ScreenSaverProc and the creation of its window.
#pragma once

#include "platform/linux/user/windows.h"
#include "platform/monitorlayout.h"

namespace platform {

// Creates a window whose procedure is the framework's, sends WM_CREATE and
// then WM_ERASEBKGND. Null when the window was destroyed during creation.
// With monitor (each), WM_CREATE's CREATESTRUCTA carries it; a window of a
// monitor beside the first is shown by the display driver's show window of
// its index and leaves the message state of the run as it is.
HWND createFrameworkWindow(int width, int height, WindowMode mode, const MonitorShow* monitor = nullptr);
// Whether the window's show could not play (reportNothingToPlay) since the
// last creation.
bool nothingToPlay();
// The framework's procedure in front of ScreenSaverProc.
LRESULT CALLBACK frameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
