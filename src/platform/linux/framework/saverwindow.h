// The screen-saver framework's window side (framework.cpp): the procedure in
// front of ScreenSaverProc and the creation of its window.
#pragma once

#include <string>

#include "platform/linux/user/windows.h"

namespace platform {

// Creates a window whose procedure is the framework's, sends WM_CREATE and
// then WM_ERASEBKGND. Null when the window was destroyed during creation.
HWND createFrameworkWindow(int width, int height, WindowMode mode);
// Whether the window's show could not play (reportNothingToPlay) since the
// last creation.
bool nothingToPlay();
// Starts a new window's account of it (createFrameworkWindow does).
void forgetNothingToPlay();
// The show the command line names, played in place of the settings' choice
// and the Windows directory's show; "" for none.
void setCommandLineShow(const std::string& show);
// The framework's procedure in front of ScreenSaverProc.
LRESULT CALLBACK frameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
