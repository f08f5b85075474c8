// The host's X window: drawn with Xlib on a connection of our own, watched
// for its destruction and exposures, and given the frame's dirty part; a
// message box's text is drawn on it with Pango, as nobody could answer a box.
#include "platform/linux/app/hostwindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <pango/pangocairo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/user/windows.h"

namespace platform {

namespace {

// The host's window, drawn with Xlib on a connection of our own: SDL would
// select button presses on it, which a window manager on the root window (or
// the host itself) may already hold, and the host's destruction of it is seen
// here as an event or an error rather than ending the program.
struct HostWindow {
    ::Display* x = nullptr;
    ::Window id = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
};
HostWindow host;

volatile bool lost = false;
int (*previousErrorHandler)(::Display*, XErrorEvent*) = nullptr;
void (*closeWhenDisplayLost)() = nullptr;

int onXError(::Display* display, XErrorEvent* error) {
    // A window the host destroyed gives these; anything else is reported.
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) {
        lost = true;
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

bool windowExists(::Display* x, ::Window id) {
    XWindowAttributes attributes{};
    lost = false;
    const Status status = XGetWindowAttributes(x, id, &attributes);
    XSync(x, False);
    return status != 0 && !lost;
}

int maskShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Puts the changed part of the frame into the host's window: straight from
// the frame when the visual is the usual 0x00RRGGBB one, else pixel by pixel.
void putImage(Surface& frame, const RECT& area) {
    const int width = area.right - area.left, height = area.bottom - area.top;
    const bool direct = host.depth >= 24 && host.visual->red_mask == 0xFF0000 &&
                        host.visual->green_mask == 0xFF00 && host.visual->blue_mask == 0xFF;
    XImage* image = nullptr;
    if (direct) {
        image = XCreateImage(host.x, host.visual, host.depth, ZPixmap, 0,
                             reinterpret_cast<char*>(frame.row(area.top) + area.left), width, height, 32,
                             frame.width * 4);
        if (!image)
            return;
        image->byte_order = LSBFirst;
    } else {
        image = XCreateImage(host.x, host.visual, host.depth, ZPixmap, 0, nullptr, width, height, 32, 0);
        if (!image)
            return;
        image->data =
            static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
        if (!image->data) {
            XDestroyImage(image);
            return;
        }
        const unsigned long masks[3] = {host.visual->red_mask, host.visual->green_mask,
                                        host.visual->blue_mask};
        for (int y = 0; y < height; ++y) {
            const std::uint32_t* in = frame.row(area.top + y) + area.left;
            for (int x = 0; x < width; ++x) {
                unsigned long value = 0;
                for (int c = 0; c < 3; ++c) {
                    const unsigned channel = (in[x] >> (16 - 8 * c)) & 0xFF;
                    const int bits = __builtin_popcountl(masks[c]);
                    value |= (static_cast<unsigned long>(channel >> (8 - std::min(bits, 8)))
                              << maskShift(masks[c])) &
                             masks[c];
                }
                XPutPixel(image, x, y, value);
            }
        }
    }
    XPutImage(host.x, host.id, host.gc, image, 0, 0, area.left, area.top, width, height);
    if (direct)
        image->data = nullptr;  // the frame's own pixels
    XDestroyImage(image);
    XFlush(host.x);
}

unsigned long parseId(const char* text) {
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(text, &end, 0);
    return end && *end == '\0' ? id : 0;
}

int onDisplayLost(::Display*) {
    lost = true;
    if (closeWhenDisplayLost)
        closeWhenDisplayLost();
    // Whatever the orderly close could not reach (a load or a box under way).
    removeTemporaryFilesNow();
    _exit(1);
}

// The caption and the text in white on black, centred, in a size that suits
// the window: a preview's few dozen pixels as well as a whole screen.
void drawMessage(const std::string& message) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(host.x, host.id, &attributes) || lost)
        return;
    const int width = attributes.width, height = attributes.height;
    cairo_surface_t* surface = cairo_xlib_surface_create(host.x, host.id, host.visual, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, std::clamp(height / 20, 6, 24) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    const int margin = std::max(2, width / 20);
    pango_layout_set_width(layout, std::max(1, width - 2 * margin) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_text(layout, message.c_str(), -1);
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    cairo_move_to(cr, margin, std::max(0, (height - textHeight) / 2));
    cairo_set_source_rgb(cr, 1, 1, 1);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    XFlush(host.x);
}

}  // namespace

int openHostWindow(const FrameworkCommand& command, int& width, int& height) {
    host.x = XOpenDisplay(nullptr);
    if (!host.x) {
        std::fprintf(stderr, "vellumine: cannot open the X display\n");
        return 1;
    }
    previousErrorHandler = XSetErrorHandler(onXError);
    ::Window foreign = command.target == FrameworkTarget::windowId
                           ? command.windowId
                           : parseId(std::getenv("XSCREENSAVER_WINDOW"));
    if (!foreign)
        foreign = DefaultRootWindow(host.x);
    if (!windowExists(host.x, foreign)) {
        std::fprintf(stderr, "vellumine: 0x%lx is not a window\n", foreign);
        return -1;
    }
    host.id = foreign;
    XWindowAttributes attributes{};
    XGetWindowAttributes(host.x, foreign, &attributes);
    width = attributes.width;
    height = attributes.height;
    host.visual = attributes.visual;
    host.depth = attributes.depth;
    const int number = DefaultScreen(host.x);
    metrics = {DisplayWidth(host.x, number), DisplayHeight(host.x, number), DisplayWidth(host.x, number),
               DisplayHeight(host.x, number)};
    XSelectInput(host.x, foreign, StructureNotifyMask | ExposureMask);
    host.gc = XCreateGC(host.x, foreign, 0, nullptr);
    XSync(host.x, False);
    return lost ? -1 : 0;
}

bool hostWindowOpen() {
    return host.gc != nullptr;
}

bool hostWindowLost() {
    return lost;
}

void watchHostWindow(HWND screenWindow) {
    if (!host.x)
        return;
    while (XPending(host.x)) {
        XEvent event;
        XNextEvent(host.x, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == host.id)
            lost = true;
        if (event.type == Expose && event.xexpose.window == host.id) {
            if (Window* window = liveWindow(screenWindow)) {
                const XExposeEvent& e = event.xexpose;
                window->frame.markDirty({e.x, e.y, e.x + e.width, e.y + e.height});
                afterDispatch();
            }
        }
    }
}

void waitForHostEvents(int timeout) {
    pollfd connection{ConnectionNumber(host.x), POLLIN, 0};
    if (!XPending(host.x))
        poll(&connection, 1, timeout);
}

void presentToHost(Surface& frame) {
    RECT& dirty = frame.dirty;
    if (dirty.left >= dirty.right || dirty.top >= dirty.bottom)
        return;
    const RECT area{std::max(0, dirty.left), std::max(0, dirty.top), std::min<int>(dirty.right, frame.width),
                    std::min<int>(dirty.bottom, frame.height)};
    if (area.left < area.right && area.top < area.bottom && !lost)
        putImage(frame, area);
    dirty = {0, 0, 0, 0};
}

void closeHostWindow() {
    if (host.gc)
        XFreeGC(host.x, host.gc);
    if (host.x)
        XCloseDisplay(host.x);
    host = {};
}

void showMessageOnHost(const char* caption, const char* text) {
    if (!hostWindowOpen())
        return;
    const std::string message = std::string(caption) + "\n\n" + text;
    drawMessage(message);
    while (!lost) {
        waitForHostEvents(100);
        while (!lost && XPending(host.x)) {
            XEvent event;
            XNextEvent(host.x, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == host.id)
                lost = true;
            else if (event.type == Expose && event.xexpose.window == host.id && event.xexpose.count == 0)
                drawMessage(message);
        }
    }
}

void whenDisplayLost(void (*closeInOrder)()) {
    closeWhenDisplayLost = closeInOrder;
    XSetIOErrorHandler(onDisplayLost);
}

}  // namespace platform
