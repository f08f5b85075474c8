// The message loop over the display driver (loop.cpp), written once for every
// driver and every loop: posted messages and paints first, then the screen's
// input, then one due timer, then one screen update. Services that have something to post on the window's thread (the
// sound service's notices) register a call that runs before each dispatch of
// the queue.
#pragma once

#include "platform/linux/display/display.h"

namespace platform {

// Adds a call run on the window's thread before the queue is looked at; a
// call added twice runs once.
void addLoopService(void (*service)());
// Runs the services, then dispatches one posted message or, when none is
// waiting, one paint; returns whether anything ran. Shows nothing.
bool dispatchQueued();
// One turn: a posted message or paint, else the screen window's input, else
// one timer due by the clock; then, when anything ran, the windows' dirty parts
// go to the screen, once. Returns whether anything ran; nothing runs once the
// quit message is out. Every loop runs these turns: the program's, the
// headless display's, and a modal one (a message box's), which passes no
// screen window, so that the screen's input waits for the box, as a disabled
// owner's does on Windows.
bool runLoopTurn(HWND screenWindow);
// Runs turns on the real clock, sleeping in the driver between them until the
// next timer is due, input comes or 100 ms have passed, until the quit message.
// endRequested is asked before every turn; when it says so, the window is
// destroyed. Returns the quit message's exit code.
int messageLoop(HWND screenWindow, bool (*endRequested)());

}  // namespace platform
