// The signals that ask the program to close (SIGTERM, SIGINT, SIGHUP): noted
// by the handler, acted on by the message loop, and passed on at the end.
#pragma once

namespace platform {

void catchSignals();
// The signal that asked to close, 0 while none has.
int pendingSignal();
// Ends the process by the signal that asked it to close, as hosts expect.
[[noreturn]] void endBySignal(int number);

}  // namespace platform
