// The headless display's driver: it shows nothing and brings no input, the
// windows' frames being the screen that the tools and tests look at (through
// host/host.h, which also moves its virtual clock). It has no state.
#pragma once

#include "platform/linux/display/display.h"

namespace platform {

const DisplayDriver& headlessDisplayDriver();

}  // namespace platform
