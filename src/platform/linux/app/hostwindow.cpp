// The host's X window driver: drawn with Xlib on a connection of our own,
// watched for its destruction and exposures, and given the frame's dirty part;
// a message box's text is drawn on it in a core font, as nobody could answer a
// box under a host, and a host mode loads no toolkit for it.
#include "platform/linux/app/hostwindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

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

// A core font of the usual sizes that suits the window, else the server's
// built-in "fixed", which every X server has.
XFontStruct* messageFont(int height) {
    const char* const suited = height >= 480 ? "10x20" : height >= 160 ? "9x15" : "5x8";
    for (const char* name : {suited, "fixed"}) {
        if (XFontStruct* font = XLoadQueryFont(host.x, name))
            return font;
    }
    return nullptr;
}

// The text's words in lines that fit width, a word longer than a line cut
// where it must; '\n' starts a line.
std::vector<std::string> wrapText(XFontStruct* font, const std::string& text, int width) {
    auto fits = [&](const std::string& line) {
        return XTextWidth(font, line.c_str(), static_cast<int>(line.size())) <= width;
    };
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line;
        std::size_t word = at;
        while (word < end) {
            std::size_t next = std::min(text.find(' ', word), end);
            std::string piece = text.substr(word, next - word);
            const std::string joined = line.empty() ? piece : line + " " + piece;
            if (fits(joined)) {
                line = joined;
            } else if (!line.empty() && fits(piece)) {
                lines.push_back(line);
                line = piece;
            } else {
                if (!line.empty())
                    lines.push_back(line);
                line.clear();
                for (char c : piece) {
                    if (!line.empty() && !fits(line + c)) {
                        lines.push_back(line);
                        line.clear();
                    }
                    line += c;
                }
            }
            word = next + 1;
        }
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

// White on the visual's own terms: every colour bit set where pixels are
// colours, else the screen's white.
unsigned long whitePixel() {
    if (host.visual->c_class == TrueColor || host.visual->c_class == DirectColor)
        return host.visual->red_mask | host.visual->green_mask | host.visual->blue_mask;
    return WhitePixel(host.x, DefaultScreen(host.x));
}

// The caption and the text in white on black, each line centred, the block in
// the middle of the window.
void drawMessage(const std::string& message) {
    XWindowAttributes attributes{};
    if (lost || !XGetWindowAttributes(host.x, host.id, &attributes) || lost)
        return;
    const int width = attributes.width, height = attributes.height;
    GC gc = XCreateGC(host.x, host.id, 0, nullptr);
    XSetForeground(host.x, gc, host.visual->c_class == TrueColor || host.visual->c_class == DirectColor
                                   ? 0
                                   : BlackPixel(host.x, DefaultScreen(host.x)));
    XFillRectangle(host.x, host.id, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (XFontStruct* font = messageFont(height)) {
        XSetFont(host.x, gc, font->fid);
        XSetForeground(host.x, gc, whitePixel());
        const int margin = std::max(2, width / 20);
        const std::vector<std::string> lines = wrapText(font, message, std::max(1, width - 2 * margin));
        const int lineHeight = font->ascent + font->descent;
        int y = std::max(0, (height - lineHeight * static_cast<int>(lines.size())) / 2) + font->ascent;
        for (const std::string& line : lines) {
            const int length = static_cast<int>(line.size());
            const int x = std::max(0, (width - XTextWidth(font, line.c_str(), length)) / 2);
            XDrawString(host.x, host.id, gc, x, y, line.c_str(), length);
            y += lineHeight;
        }
        XFreeFont(host.x, font);
    }
    XFreeGC(host.x, gc);
    XFlush(host.x);
}

int open(const ScreenRequest& request, int& width, int& height) {
    host.x = XOpenDisplay(nullptr);
    if (!host.x) {
        std::fprintf(stderr, "vellumine: cannot open the X display\n");
        return 1;
    }
    previousErrorHandler = XSetErrorHandler(onXError);
    ::Window foreign = request.hostWindow ? request.hostWindow : parseId(std::getenv("XSCREENSAVER_WINDOW"));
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

// The host's events: its window's destruction, which destroys the screen
// window, and exposures, which mark the screen window's frame dirty.
bool pollInput(HWND screenWindow) {
    bool any = false;
    while (!lost && XPending(host.x)) {
        any = true;
        XEvent event;
        XNextEvent(host.x, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == host.id)
            lost = true;
        if (event.type == Expose && event.xexpose.window == host.id) {
            if (Window* window = liveWindow(screenWindow)) {
                const XExposeEvent& e = event.xexpose;
                window->frame.markDirty({e.x, e.y, e.x + e.width, e.y + e.height});
            }
        }
    }
    if (lost && liveWindow(screenWindow)) {
        DestroyWindow(screenWindow);
        return true;
    }
    return any;
}

void waitForInput(int timeout) {
    pollfd connection{ConnectionNumber(host.x), POLLIN, 0};
    if (!XPending(host.x))
        poll(&connection, 1, timeout);
}

void present(Surface& frame) {
    RECT& dirty = frame.dirty;
    const RECT area{std::max(0, dirty.left), std::max(0, dirty.top), std::min<int>(dirty.right, frame.width),
                    std::min<int>(dirty.bottom, frame.height)};
    if (area.left < area.right && area.top < area.bottom && !lost)
        putImage(frame, area);
    dirty = {0, 0, 0, 0};
}

void close() {
    if (host.gc)
        XFreeGC(host.x, host.gc);
    if (host.x)
        XCloseDisplay(host.x);
    host = {};
}

const DisplayDriver driver{open, present, pollInput, waitForInput, nullptr, close, nullptr, nullptr, nullptr};

}  // namespace

const DisplayDriver& hostWindowDisplay() {
    return driver;
}

void showMessageOnHost(const char* caption, const char* text) {
    if (!host.x)
        return;
    const std::string message = std::string(caption) + "\n\n" + text;
    drawMessage(message);
    while (!lost) {
        waitForInput(100);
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
