// The closing signals: the handler only notes the signal, the message loop
// then closes the show in order, and the process ends by the same signal.
#include "platform/linux/app/signals.h"

#include <signal.h>
#include <unistd.h>

#include <initializer_list>

namespace platform {

namespace {

volatile sig_atomic_t caught = 0;

void onSignal(int number) {
    caught = number;
}

}  // namespace

void catchSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

int pendingSignal() {
    return caught;
}

void endBySignal(int number) {
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    _exit(128 + number);
}

}  // namespace platform
