// The SDL2 screen: the show full screen, or in a window of its own.
#pragma once

#include "platform/linux/gdi/objects.h"

struct SDL_Window;

namespace platform {

// The hints every run sets, whether SDL shows the window or not (the sound
// service opens SDL's audio later).
void prepareSdl();
// Starts SDL's video and takes the desktop's size as the screen metrics;
// false, with the reason on standard error, when there is no display.
bool startSdlVideo();
void openFullScreen(int width, int height);
void openOwnWindow(int width, int height);
SDL_Window* sdlScreen();
// Why the last SDL call failed.
const char* sdlError();
// Puts the frame's dirty part on the screen and clears it.
void presentToSdl(Surface& frame);
// The pointer's position relative to the screen's window.
bool sdlCursorPosition(POINT* at);
void closeSdlScreen();

}  // namespace platform
