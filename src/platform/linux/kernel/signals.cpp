// The closing signals: noted for the message loop's orderly close, or acted on
// at once where the program cannot get to it (see signals.h).
#include "platform/linux/kernel/signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

#include "platform/linux/kernel/tempfiles.h"

namespace platform {

namespace {

volatile sig_atomic_t caught = 0;
volatile sig_atomic_t orderlyClose = 0;
volatile sig_atomic_t modalDepth = 0;
volatile sig_atomic_t heldDepth = 0;
volatile sig_atomic_t heldSignal = 0;

void onSignal(int number) {
    caught = number;
    if (orderlyClose && modalDepth == 0)
        return;
    if (heldDepth > 0) {
        heldSignal = number;
        return;
    }
    removeTemporaryFilesNow();
    endBySignal(number);
}

}  // namespace

void catchSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&action.sa_mask, number);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
    signal(SIGXFSZ, SIG_IGN);
}

int pendingSignal() {
    return caught;
}

void endBySignal(int number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    _exit(128 + number);
}

void setOrderlyClose(bool orderly) {
    orderlyClose = orderly ? 1 : 0;
}

// A signal noted while the loop ran, just before the box: nothing will look at
// it until the box is answered, so it is acted on now.
ModalState::ModalState() {
    modalDepth = modalDepth + 1;
    if (caught) {
        removeTemporaryFilesNow();
        endBySignal(caught);
    }
}

ModalState::~ModalState() {
    modalDepth = modalDepth - 1;
}

ClosingSignalsHeld::ClosingSignalsHeld() {
    heldDepth = heldDepth + 1;
}

ClosingSignalsHeld::~ClosingSignalsHeld() {
    heldDepth = heldDepth - 1;
    if (heldDepth == 0 && heldSignal) {
        removeTemporaryFilesNow();
        endBySignal(heldSignal);
    }
}

}  // namespace platform
