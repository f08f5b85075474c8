// The screen-saver framework's window side (framework.cpp): the procedure in
// front of ScreenSaverProc and the creation of its window.
#pragma once

#include <string>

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
// Starts a new window's account of it (createFrameworkWindow does).
void forgetNothingToPlay();
// The show the command line names, played in place of the settings' choice
// and the Windows directory's show; "" for none.
void setCommandLineShow(const std::string& show);
// What makes a show of a folder for showFromFolder (the player's, in the
// show-making code): the show's path in show and true, or false, with problem
// the few words that follow the folder's name when there is nothing to play
// ("" when input ended it).
using FolderShowMaker = bool (*)(HWND window, const std::string& folder, std::string& show,
                                 std::string& problem);
void offerFolderShows(FolderShowMaker maker);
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
