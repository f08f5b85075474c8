// The host's X window (--root, --window-id, previews): the show drawn into a
// window that another program owns, with Xlib on a connection of our own.
#pragma once

#include "platform/linux/framework/framework.h"
#include "platform/linux/gdi/objects.h"
#include "platform/linux/user/user.h"

namespace platform {

// Opens the connection and takes the target's window; sets the screen
// metrics and the window's size. Returns 0, or the exit code when it failed
// (the reason is on standard error, or the window went away meanwhile).
int openHostWindow(const FrameworkCommand& command, int& width, int& height);
bool hostWindowOpen();
// Whether the host destroyed its window (or it never was one).
bool hostWindowLost();
// Reads the host's events: its window's destruction, and exposures, which
// mark the screen window's frame dirty.
void watchHostWindow(HWND screenWindow);
// Waits up to timeout ms for an event of the host's connection.
void waitForHostEvents(int timeout);
// Puts the frame's dirty part into the host's window and clears it.
void presentToHost(Surface& frame);
void closeHostWindow();
// A message box under a host: the caption and text drawn on its window (again
// at each exposure) until the window goes away; signals end it meanwhile.
void showMessageOnHost(const char* caption, const char* text);
// When the X server goes away Xlib ends the process; closeInOrder runs first,
// then the process ends with 1, as Xlib would end it.
void whenDisplayLost(void (*closeInOrder)());

}  // namespace platform
