// The display drivers by name, and two host-window drivers at work side by
// side on one X server, each drawing into its own window and each losing only
// its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/display/display.h"
#include "platform/linux/display/headless.h"
#include "xvfb.h"

// Xlib last: its macros (None, Bool, Status) would rename the others' words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace platform;

namespace {

TEST(DisplayDrivers, AreFoundByTheirNames) {
    EXPECT_EQ(findDisplayDriver("headless"), &headlessDisplayDriver());

    const DisplayDriver* host = findDisplayDriver("hostwindow");
    ASSERT_NE(host, nullptr);
    EXPECT_NE(host, &headlessDisplayDriver());
    EXPECT_TRUE(host->create && host->open && host->present && host->close);
    // Only the full screen over several monitors has shows beside the first.
    EXPECT_EQ(host->besideShow, nullptr);

    const DisplayDriver* sdl = findDisplayDriver("sdl");
    ASSERT_NE(sdl, nullptr) << "the SDL plugin did not load";
    EXPECT_NE(sdl, host);
    EXPECT_TRUE(sdl->create && sdl->open && sdl->besideShow && sdl->attachFrame);

    for (const char* unknown : {"", "x11", "sdl2", "hostwindows"})
        EXPECT_EQ(findDisplayDriver(unknown), nullptr) << unknown;
}

unsigned long pixelNow(::Display* x, ::Window window, int left, int top) {
    XImage* image = XGetImage(x, window, left, top, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

// The window's pixel once it is the one expected, or after two seconds
// whatever it is: a driver flushes its drawing on a connection of its own,
// which the server may serve after this test's.
unsigned long pixelAt(::Display* x, ::Window window, int left, int top, unsigned long expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    unsigned long pixel = pixelNow(x, window, left, top);
    while (pixel != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pixel = pixelNow(x, window, left, top);
    }
    return pixel;
}

void fill(Surface& frame, std::uint32_t colour) {
    for (std::uint32_t& pixel : frame.pixels)
        pixel = colour;
    frame.markDirty({0, 0, frame.width, frame.height});
}

struct OpenHost {
    const DisplayDriver* driver = findDisplayDriver("hostwindow");
    void* context = driver->create();
    int width = 0, height = 0;
    int opened = -1;
    explicit OpenHost(::Window window) {
        ScreenRequest request{ScreenKind::hostWindow, window};
        opened = driver->open(context, request, width, height);
    }
    ~OpenHost() { driver->close(context); }
};

TEST(HostWindowDriver, TwoRunSideBySideEachOnItsOwnWindow) {
    PrivateXvfb xvfb;
    if (xvfb.display.empty())
        GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display.c_str(), 1);
    ::Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const ::Window root = DefaultRootWindow(x);
    const ::Window first = XCreateSimpleWindow(x, root, 0, 0, 40, 30, 0, 0, 0);
    const ::Window second = XCreateSimpleWindow(x, root, 100, 100, 64, 48, 0, 0, 0);
    XMapWindow(x, first);
    XMapWindow(x, second);
    XSync(x, False);

    {
        OpenHost one(first), two(second);
        ASSERT_EQ(one.opened, 0);
        ASSERT_EQ(two.opened, 0);
        EXPECT_EQ(one.width, 40);
        EXPECT_EQ(one.height, 30);
        EXPECT_EQ(two.width, 64);
        EXPECT_EQ(two.height, 48);

        Surface red, blue;
        red.resize(40, 30);
        blue.resize(64, 48);
        fill(red, 0xFF0000);
        fill(blue, 0x0000FF);
        one.driver->present(one.context, red);
        two.driver->present(two.context, blue);
        EXPECT_EQ(red.dirty.right, 0) << "a presented frame is clean";
        EXPECT_EQ(pixelAt(x, first, 39, 29, 0xFF0000u), 0xFF0000u);
        EXPECT_EQ(pixelAt(x, second, 63, 47, 0x0000FFu), 0x0000FFu);

        // The first's window goes away: the first sees it, the second goes on.
        XDestroyWindow(x, first);
        XSync(x, False);
        one.driver->pollInput(one.context, nullptr);
        fill(red, 0x00FF00);
        one.driver->present(one.context, red);
        fill(blue, 0x00FF00);
        two.driver->present(two.context, blue);
        EXPECT_EQ(pixelAt(x, second, 10, 10, 0x00FF00u), 0x00FF00u);
    }
    XDestroyWindow(x, second);
    XCloseDisplay(x);
}

}  // namespace
