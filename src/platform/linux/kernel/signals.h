// The signals that ask the program to close (SIGTERM, SIGINT, SIGHUP). While
// the message loop runs and no box is open, the handler only notes the signal:
// the loop closes the show in order and the process then ends by the same
// signal. In every other state (loading, a box or a dialog open) nothing
// would look at the note soon, so the handler removes the temporary files
// itself and ends the process by the signal at once.
#pragma once

namespace platform {

// Installs the handler; SIGXFSZ is ignored, so that a write past the file size
// limit fails like a full disk instead of killing the process.
void catchSignals();
// The signal that asked to close, 0 while none has.
int pendingSignal();
// Ends the process by the signal that asked it to close, as hosts expect.
// Async-signal-safe.
[[noreturn]] void endBySignal(int number);
// Whether an orderly close can follow a signal: set while the message loop
// runs (or a tool checks pendingSignal as often).
void setOrderlyClose(bool orderly);
// A box or modal loop of its own is open: no orderly close till it ends.
// Nested scopes count.
struct ModalState {
    ModalState();
    ~ModalState();
    ModalState(const ModalState&) = delete;
    ModalState& operator=(const ModalState&) = delete;
};

// Holds a closing signal off while a temporary file is made and recorded: one
// that came between the two would end the process with the file unrecorded.
// It is acted on when the scope ends. Nested scopes count.
struct ClosingSignalsHeld {
    ClosingSignalsHeld();
    ~ClosingSignalsHeld();
    ClosingSignalsHeld(const ClosingSignalsHeld&) = delete;
    ClosingSignalsHeld& operator=(const ClosingSignalsHeld&) = delete;
};

}  // namespace platform
