// The display drivers by name: the one place that knows every driver.
#include <cstring>

#include "platform/linux/display/display.h"
#include "platform/linux/display/headless.h"
#include "platform/linux/display/hostwindow.h"
#include "platform/linux/display/sdl/sdlscreen.h"

namespace platform {

namespace {

const DisplayDriver* headless() {
    return &headlessDisplayDriver();
}

const DisplayDriver* hostWindow() {
    return &hostWindowDisplay();
}

// Each driver's name and how it is had: the SDL plugin is loaded at the first
// call, the others are in the program.
struct NamedDisplayDriver {
    const char* name;
    const DisplayDriver* (*driver)();
};

constexpr NamedDisplayDriver drivers[] = {
    {"sdl", sdlDisplay},
    {"hostwindow", hostWindow},
    {"headless", headless},
};

}  // namespace

const DisplayDriver* findDisplayDriver(const char* name) {
    for (const NamedDisplayDriver& entry : drivers)
        if (std::strcmp(entry.name, name) == 0)
            return entry.driver();
    return nullptr;
}

}  // namespace platform
