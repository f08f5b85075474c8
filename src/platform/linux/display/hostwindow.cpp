// The host's X window driver: drawn with Xlib on a connection of our own,
// watched for its destruction and exposures, and given the frame's dirty part;
// a message box's text is drawn on it in a core font, as nobody could answer a
// box under a host, and a host mode loads no toolkit for it.
#include "platform/linux/display/hostwindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "platform/linux/kernel/tempfiles.h"
#include "platform/linux/user/windows.h"

namespace platform {

namespace {

// The host's window, drawn with Xlib on a connection of our own: SDL would
// select button presses on it, which a window manager on the root window (or
// the host itself) may already hold, and the host's destruction of it is seen
// here as an event or an error rather than ending the program. The driver's
// context.
struct HostWindow {
    ::Display* x = nullptr;
    ::Window id = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    // The window went away, or the connection.
    volatile bool lost = false;
};

// Xlib's error handlers are the process's, not a connection's: they find the
// host's window by the connection the error came on.
std::vector<HostWindow*> openHosts;
int (*previousErrorHandler)(::Display*, XErrorEvent*) = nullptr;
bool errorHandlerSet = false;
void (*closeWhenDisplayLost)() = nullptr;

HostWindow* hostOf(::Display* x) {
    for (HostWindow* host : openHosts)
        if (host->x == x)
            return host;
    return nullptr;
}

int onXError(::Display* display, XErrorEvent* error) {
    // A window the host destroyed gives these; anything else is reported.
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) {
        if (HostWindow* host = hostOf(display))
            host->lost = true;
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

bool windowExists(HostWindow& host, ::Window id) {
    XWindowAttributes attributes{};
    host.lost = false;
    const Status status = XGetWindowAttributes(host.x, id, &attributes);
    XSync(host.x, False);
    return status != 0 && !host.lost;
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
void putImage(HostWindow& host, Surface& frame, const RECT& area) {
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

int onDisplayLost(::Display* x) {
    if (HostWindow* host = hostOf(x))
        host->lost = true;
    if (closeWhenDisplayLost)
        closeWhenDisplayLost();
    // Whatever the orderly close could not reach (a load or a box under way).
    removeTemporaryFilesNow();
    _exit(1);
}

// A core font of the usual sizes that suits the window, else the server's
// built-in "fixed", which every X server has.
XFontStruct* messageFont(HostWindow& host, int height) {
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
unsigned long whitePixel(HostWindow& host) {
    if (host.visual->c_class == TrueColor || host.visual->c_class == DirectColor)
        return host.visual->red_mask | host.visual->green_mask | host.visual->blue_mask;
    return WhitePixel(host.x, DefaultScreen(host.x));
}

// The caption and the text in white on black, each line centred, the block in
// the middle of the window.
void drawMessage(HostWindow& host, const std::string& message) {
    XWindowAttributes attributes{};
    if (host.lost || !XGetWindowAttributes(host.x, host.id, &attributes) || host.lost)
        return;
    const int width = attributes.width, height = attributes.height;
    GC gc = XCreateGC(host.x, host.id, 0, nullptr);
    XSetForeground(host.x, gc, host.visual->c_class == TrueColor || host.visual->c_class == DirectColor
                                   ? 0
                                   : BlackPixel(host.x, DefaultScreen(host.x)));
    XFillRectangle(host.x, host.id, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (XFontStruct* font = messageFont(host, height)) {
        XSetFont(host.x, gc, font->fid);
        XSetForeground(host.x, gc, whitePixel(host));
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

void* create() {
    return new (std::nothrow) HostWindow;
}

int open(void* context, const ScreenRequest& request, int& width, int& height) {
    HostWindow& host = *static_cast<HostWindow*>(context);
    host.x = XOpenDisplay(nullptr);
    if (!host.x) {
        std::fprintf(stderr, "vellumine: cannot open the X display\n");
        return 1;
    }
    openHosts.push_back(&host);
    if (!errorHandlerSet) {
        previousErrorHandler = XSetErrorHandler(onXError);
        errorHandlerSet = true;
    }
    ::Window foreign = request.hostWindow ? request.hostWindow : parseId(std::getenv("XSCREENSAVER_WINDOW"));
    if (!foreign)
        foreign = DefaultRootWindow(host.x);
    if (!windowExists(host, foreign)) {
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
    return host.lost ? -1 : 0;
}

// The host's events: its window's destruction, which destroys the screen
// window, and exposures, which mark the screen window's frame dirty.
bool pollInput(void* context, HWND screenWindow) {
    HostWindow& host = *static_cast<HostWindow*>(context);
    bool any = false;
    while (!host.lost && XPending(host.x)) {
        any = true;
        XEvent event;
        XNextEvent(host.x, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == host.id)
            host.lost = true;
        if (event.type == Expose && event.xexpose.window == host.id) {
            if (Window* window = liveWindow(screenWindow)) {
                const XExposeEvent& e = event.xexpose;
                window->frame.markDirty({e.x, e.y, e.x + e.width, e.y + e.height});
            }
        }
    }
    if (host.lost && liveWindow(screenWindow)) {
        DestroyWindow(screenWindow);
        return true;
    }
    return any;
}

void waitForInput(void* context, int timeout) {
    const HostWindow& host = *static_cast<HostWindow*>(context);
    pollfd connection{ConnectionNumber(host.x), POLLIN, 0};
    if (!XPending(host.x))
        poll(&connection, 1, timeout);
}

void present(void* context, Surface& frame) {
    HostWindow& host = *static_cast<HostWindow*>(context);
    RECT& dirty = frame.dirty;
    const RECT area{std::max(0, dirty.left), std::max(0, dirty.top), std::min<int>(dirty.right, frame.width),
                    std::min<int>(dirty.bottom, frame.height)};
    if (area.left < area.right && area.top < area.bottom && !host.lost)
        putImage(host, frame, area);
    dirty = {0, 0, 0, 0};
}

void close(void* context) {
    HostWindow* host = static_cast<HostWindow*>(context);
    if (!host)
        return;
    if (host->gc)
        XFreeGC(host->x, host->gc);
    if (host->x)
        XCloseDisplay(host->x);
    openHosts.erase(std::remove(openHosts.begin(), openHosts.end(), host), openHosts.end());
    delete host;
}

const DisplayDriver driver{create, open, present, pollInput, waitForInput, nullptr, close, nullptr, nullptr};

}  // namespace

const DisplayDriver& hostWindowDisplay() {
    return driver;
}

void showMessageOnHost(void* context, const char* caption, const char* text) {
    if (!context)
        return;
    HostWindow& host = *static_cast<HostWindow*>(context);
    if (!host.x)
        return;
    const std::string message = std::string(caption) + "\n\n" + text;
    drawMessage(host, message);
    while (!host.lost) {
        waitForInput(&host, 100);
        while (!host.lost && XPending(host.x)) {
            XEvent event;
            XNextEvent(host.x, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == host.id)
                host.lost = true;
            else if (event.type == Expose && event.xexpose.window == host.id && event.xexpose.count == 0)
                drawMessage(host, message);
        }
    }
}

void whenDisplayLost(void (*closeInOrder)()) {
    closeWhenDisplayLost = closeInOrder;
    XSetIOErrorHandler(onDisplayLost);
}

}  // namespace platform
