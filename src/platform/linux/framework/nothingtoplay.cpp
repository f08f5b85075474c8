// A show that cannot play, said on standard error once per window. An object
// of its own, apart from the window side: the loader says it too, and programs
// that load shows without a screen saver window link the loader.
#include <cstdio>

#include "platform/linux/framework/saverwindow.h"

namespace platform {

namespace {
bool showCannotPlay = false;
}

bool nothingToPlay() {
    return showCannotPlay;
}

void forgetNothingToPlay() {
    showCannotPlay = false;
}

}  // namespace platform

void reportNothingToPlay(const char* showPath, const char* reason) {
    // The loader says a show it cannot open before its box; the window's
    // report after it would say the same again.
    if (platform::nothingToPlay())
        return;
    platform::showCannotPlay = true;
    if (reason && *reason)
        std::fprintf(stderr, "vellumine: %s %s; nothing to play\n", showPath, reason);
    else
        std::fprintf(stderr, "vellumine: %s gave no slide; nothing to play\n", showPath);
}
