// The closing signals: noted for the message loop's orderly close, or acted on
// at once where the program cannot get to it (see signals.h).
#include "platform/linux/kernel/signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#include "platform/linux/kernel/tempfiles.h"

namespace platform {

namespace {

volatile sig_atomic_t caught = 0;
volatile sig_atomic_t orderlyClose = 0;
// Holds are taken by the loader's workers as well as the window thread, so
// the depths are atomic (lock-free, and so safe in a handler).
std::atomic<int> modalDepth{0};
std::atomic<int> heldDepth{0};
volatile sig_atomic_t heldSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

// The thread that installed the handler, the window thread. A signal sent to
// the process may reach any thread that does not block it; it is passed on to
// this one, so that what the window thread does between a hold's checks (a
// file made and recorded) is never cut by a handler on another thread.
pthread_t handlingThread;

void onSignal(int number) {
    if (!pthread_equal(pthread_self(), handlingThread)) {
        pthread_kill(handlingThread, number);
        return;
    }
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
    handlingThread = pthread_self();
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
    modalDepth.fetch_add(1);
    if (caught) {
        removeTemporaryFilesNow();
        endBySignal(caught);
    }
}

ModalState::~ModalState() {
    modalDepth.fetch_sub(1);
}

ClosingSignalsHeld::ClosingSignalsHeld() {
    heldDepth.fetch_add(1);
}

ClosingSignalsHeld::~ClosingSignalsHeld() {
    if (heldDepth.fetch_sub(1) == 1 && heldSignal) {
        removeTemporaryFilesNow();
        endBySignal(heldSignal);
    }
}

}  // namespace platform
