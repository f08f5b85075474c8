#include "platform/linux/display/headless.h"

namespace platform {

const DisplayDriver& headlessDisplayDriver() {
    // Nothing to open, present, read or wait for: the frames are the screen.
    static constexpr DisplayDriver driver{};
    return driver;
}

}  // namespace platform
