// The message queue and the timers (queue.cpp): what the message loop
// (loop.h) dispatches. Each dispatch function returns whether it did anything;
// the loop's turn puts what it drew on the screen (afterDispatch) once after it.
#pragma once

#include <cstdint>

#include "platform/linux/user/user.h"

namespace platform {

bool dispatchPostedMessage();
bool dispatchPendingPaint();
bool fireDueTimer(std::uint64_t now);
// The earliest due time of a live timer, or UINT64_MAX.
std::uint64_t nextTimerDue();
bool quitPosted();
// Whether the message for window waits in the queue.
bool messageWaiting(HWND window, UINT message);
int quitExitCode();
// Empties the queue and takes back the quit message.
void resetMessageState();
// Drops every timer.
void resetTimers();
int liveTimerCount();
// Drops the timers and the queued messages of a window being destroyed.
void forgetWindow(HWND window);

}  // namespace platform
