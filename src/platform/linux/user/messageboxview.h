// What the GTK plugin gives MessageBoxA: a modal box on a display.
#pragma once

#include "platform/linux/types.h"

namespace platform {

struct MessageBoxView {
    // Whether a display answers; GTK is set up at the first that does, and
    // until then every box asks again.
    bool (*displayReady)();
    // Shows the box until it is answered; the answer as MessageBoxA gives it.
    int (*show)(const char* text, const char* caption, UINT type);
};

}  // namespace platform
