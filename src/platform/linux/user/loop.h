// The message loop over the display driver (loop.cpp), written once for every
// driver: posted messages and paints first, then the screen's input, then one
// due timer. Services that have something to post on the window's thread (the
// sound service's notices) register a call that runs before each dispatch of
// the queue.
#pragma once

#include "platform/linux/user/display.h"

namespace platform {

// Adds a call run on the window's thread before the queue is looked at; a
// call added twice runs once.
void addLoopService(void (*service)());
// Dispatches one posted message or, when none is waiting, one paint; returns
// whether anything ran.
bool dispatchQueued();
// One turn: a posted message or paint, else the driver's input, else one timer
// due by the clock. Returns whether anything ran; nothing runs once the quit
// message is out.
bool runLoopTurn(HWND screenWindow);
// Runs turns on the real clock, sleeping in the driver between them until the
// next timer is due, input comes or 100 ms have passed, until the quit message.
// endRequested is asked before every turn; when it says so, the window is
// destroyed. Returns the quit message's exit code.
int messageLoop(HWND screenWindow, bool (*endRequested)());

}  // namespace platform
