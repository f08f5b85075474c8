// The screen-saver framework's entry on Linux: reads the command line, shows
// the screen saver window through SDL2 (full screen, in a window of its own,
// or drawn into a host's X window), runs the message loop from deadlines on
// the main thread, and closes in order on input, on the host's window going
// away and on SIGTERM, SIGINT or SIGHUP.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/framework/framework.h"
#include "platform/linux/host/host.h"
#include "platform/linux/internal.h"

namespace platform {

namespace {

volatile sig_atomic_t pendingSignal = 0;

void onSignal(int number) {
    pendingSignal = number;
}

void catchSignals() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}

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

struct Screen {
    SDL_Window* window = nullptr;
    HWND handle = nullptr;
};
Screen screen;
volatile bool hostWindowLost = false;
int (*previousErrorHandler)(::Display*, XErrorEvent*) = nullptr;

int onXError(::Display* display, XErrorEvent* error) {
    // A window the host destroyed gives these; anything else is reported.
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) {
        hostWindowLost = true;
        return 0;
    }
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

bool windowExists(::Display* x, ::Window id) {
    XWindowAttributes attributes{};
    hostWindowLost = false;
    const Status status = XGetWindowAttributes(x, id, &attributes);
    XSync(x, False);
    return status != 0 && !hostWindowLost;
}

void watchHostWindow() {
    if (!host.x)
        return;
    while (XPending(host.x)) {
        XEvent event;
        XNextEvent(host.x, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == host.id)
            hostWindowLost = true;
        if (event.type == Expose && event.xexpose.window == host.id) {
            if (Window* window = liveWindow(screen.handle)) {
                const XExposeEvent& e = event.xexpose;
                window->frame.markDirty({e.x, e.y, e.x + e.width, e.y + e.height});
                afterDispatch();
            }
        }
    }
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
void presentToHost(Surface& frame, const RECT& area) {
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

// The full-screen window carries this property, so that a second start finds
// the first: it raises that window and ends, as the framework does on Windows.
constexpr const char* fullScreenMarker = "_VELLUMINE_SCREEN_SAVER";

bool raiseRunningFullScreen() {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    const Atom marker = XInternAtom(x, fullScreenMarker, False);
    bool found = false;
    // The window is a child of the root, or of its frame under a window manager.
    std::vector<::Window> candidates;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            candidates.push_back(children[i]);
            ::Window* inner = nullptr;
            unsigned innerCount = 0;
            ::Window innerRoot = 0, innerParent = 0;
            if (XQueryTree(x, children[i], &innerRoot, &innerParent, &inner, &innerCount)) {
                candidates.insert(candidates.end(), inner, inner + innerCount);
                if (inner)
                    XFree(inner);
            }
        }
        if (children)
            XFree(children);
    }
    for (::Window candidate : candidates) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, candidate, marker, 0, 1, False, AnyPropertyType, &type, &format, &items,
                               &left, &data) == Success &&
            type != None) {
            XRaiseWindow(x, candidate);
            found = true;
        }
        if (data)
            XFree(data);
        if (found)
            break;
    }
    XCloseDisplay(x);
    return found;
}

void markFullScreen(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    const Atom marker = XInternAtom(info.info.x11.display, fullScreenMarker, False);
    const long pid = getpid();
    XChangeProperty(info.info.x11.display, info.info.x11.window, marker, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XFlush(info.info.x11.display);
}

// Set when the X server went away; nothing is drawn from then on.
bool displayLost = false;

void present() {
    if (displayLost)
        return;
    Window* window = liveWindow(screen.handle);
    if (!window || (!screen.window && !host.gc))
        return;
    Surface& frame = window->frame;
    RECT& dirty = frame.dirty;
    if (dirty.left >= dirty.right || dirty.top >= dirty.bottom)
        return;
    if (host.gc) {
        const RECT area{std::max(0, dirty.left), std::max(0, dirty.top),
                        std::min<int>(dirty.right, frame.width), std::min<int>(dirty.bottom, frame.height)};
        if (area.left < area.right && area.top < area.bottom && !hostWindowLost)
            presentToHost(frame, area);
        dirty = {0, 0, 0, 0};
        return;
    }
    SDL_Surface* target = SDL_GetWindowSurface(screen.window);
    if (!target)
        return;
    const int right = std::min<int>(dirty.right, std::min(frame.width, target->w));
    const int bottom = std::min<int>(dirty.bottom, std::min(frame.height, target->h));
    if (dirty.left < right && dirty.top < bottom) {
        SDL_LockSurface(target);
        const bool sameFormat = target->format->BytesPerPixel == 4 && target->format->Rmask == 0xFF0000 &&
                                target->format->Gmask == 0xFF00 && target->format->Bmask == 0xFF;
        for (int y = dirty.top; y < bottom; ++y) {
            const std::uint32_t* in = frame.row(y) + dirty.left;
            auto* out = static_cast<std::uint8_t*>(target->pixels) +
                        static_cast<std::size_t>(y) * target->pitch +
                        static_cast<std::size_t>(dirty.left) * target->format->BytesPerPixel;
            if (sameFormat) {
                std::memcpy(out, in, static_cast<std::size_t>(right - dirty.left) * 4);
            } else {
                for (int x = 0; x < right - dirty.left; ++x) {
                    const std::uint32_t mapped =
                        SDL_MapRGB(target->format, (in[x] >> 16) & 0xFF, (in[x] >> 8) & 0xFF, in[x] & 0xFF);
                    std::memcpy(out + x * target->format->BytesPerPixel, &mapped,
                                target->format->BytesPerPixel);
                }
            }
        }
        SDL_UnlockSurface(target);
        const SDL_Rect area{dirty.left, dirty.top, right - dirty.left, bottom - dirty.top};
        SDL_UpdateWindowSurfaceRects(screen.window, &area, 1);
    }
    dirty = {0, 0, 0, 0};
}

bool cursorPosition(Window*, POINT* at) {
    if (!screen.window)
        return false;
    int x = 0, y = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(screen.window, &left, &top);
    *at = {x - left, y - top};
    return true;
}

WPARAM virtualKey(SDL_Keycode key) {
    if (key >= 'a' && key <= 'z')
        return static_cast<WPARAM>(key - 'a' + 'A');
    if (key == SDLK_ESCAPE)
        return VK_ESCAPE;
    return static_cast<WPARAM>(key & 0xFF);
}

void deliver(const SDL_Event& event) {
    const HWND window = screen.handle;
    if (!liveWindow(window))
        return;
    switch (event.type) {
        case SDL_KEYDOWN:
            SendMessageA(window, (event.key.keysym.mod & KMOD_ALT) ? WM_SYSKEYDOWN : WM_KEYDOWN,
                         virtualKey(event.key.keysym.sym), 0);
            break;
        case SDL_MOUSEMOTION:
            SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN: {
            const LPARAM at = MAKELPARAM(event.button.x, event.button.y);
            const UINT message = event.button.button == SDL_BUTTON_RIGHT    ? WM_RBUTTONDOWN
                                 : event.button.button == SDL_BUTTON_MIDDLE ? WM_MBUTTONDOWN
                                                                            : WM_LBUTTONDOWN;
            SendMessageA(window, message, 0, at);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                PostMessageA(window, WM_CLOSE, 0, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                Window* w = liveWindow(window);
                w->frame.markDirty({0, 0, w->frame.width, w->frame.height});
            }
            break;
        case SDL_QUIT:
            PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        default:
            return;
    }
    afterDispatch();
}

// One pass over everything that can be due, posted messages and paints first,
// then input, then one timer; returns whether anything ran.
bool runOnce() {
    if (dispatchPostedMessage() || dispatchPendingPaint())
        return true;
    SDL_Event event;
    bool any = false;
    while (screen.window && !quitPosted() && SDL_PollEvent(&event)) {
        deliver(event);
        any = true;
    }
    if (any || quitPosted())
        return true;
    return fireDueTimer(clockNow());
}

void waitForWork() {
    const std::uint64_t due = nextTimerDue();
    const std::uint64_t now = clockNow();
    // Signals are checked at least every 100 ms.
    int timeout = 100;
    if (due != UINT64_MAX)
        timeout = due <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(due - now, 100));
    if (timeout <= 0)
        return;
    if (host.x) {
        pollfd connection{ConnectionNumber(host.x), POLLIN, 0};
        if (!XPending(host.x))
            poll(&connection, 1, timeout);
    } else {
        SDL_WaitEventTimeout(nullptr, timeout);
    }
}

int messageLoop() {
    while (!quitPosted()) {
        if (pendingSignal || hostWindowLost) {
            if (liveWindow(screen.handle))
                DestroyWindow(screen.handle);
            break;
        }
        watchHostWindow();
        if (!runOnce())
            waitForWork();
    }
    return quitExitCode();
}

unsigned long parseId(const char* text) {
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(text, &end, 0);
    return end && *end == '\0' ? id : 0;
}

void closeDisplay() {
    if (screen.window)
        SDL_DestroyWindow(screen.window);
    screen.window = nullptr;
    if (host.gc)
        XFreeGC(host.x, host.gc);
    displayHooks = {};
    closeAudio();
    // SDL_Quit is left to the process's end: it would unload the X libraries
    // SDL opened, and the caches they keep would then show up as leaks of
    // unknown origin in sanitizer runs.
    if (host.x)
        XCloseDisplay(host.x);
    host = {};
}

// The X server went away (the session ended, the server was killed). Xlib
// ends the process when this returns, so the show is closed in order here,
// without drawing, and its temporary files go with it; then the process ends
// as Xlib would have ended it.
int onDisplayLost(::Display*) {
    if (!displayLost) {
        displayLost = true;
        hostWindowLost = true;
        if (liveWindow(screen.handle))
            DestroyWindow(screen.handle);
        closeAudio();
    }
    _exit(1);
}

// Ends the process by the signal that asked it to close, as hosts expect.
[[noreturn]] void endBySignal(int number) {
    signal(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(number);
    _exit(128 + number);
}

int runWindow(const FrameworkCommand& command) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A screen saver must not hold off the host's own screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    catchSignals();
    const bool hosted =
        command.target == FrameworkTarget::root || command.target == FrameworkTarget::windowId;
    if (!hosted) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "vellumine: no display: %s\n", SDL_GetError());
            return 1;
        }
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            metrics = {desktop.w, desktop.h, desktop.w, desktop.h};
    }

    WindowMode mode = WindowMode::fullScreen;
    int width = metrics.screenWidth, height = metrics.screenHeight;
    unsigned long foreign = 0;
    switch (command.target) {
        case FrameworkTarget::fullScreen:
            if (raiseRunningFullScreen()) {
                closeDisplay();
                return 0;
            }
            screen.window = SDL_CreateWindow(
                "Screen Saver", 0, 0, width, height,
                SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
            SDL_ShowCursor(SDL_DISABLE);
            break;
        case FrameworkTarget::ownWindow:
            mode = WindowMode::ownWindow;
            width = std::min(1024, std::max(160, metrics.screenWidth * 3 / 4));
            height = std::min(768, std::max(120, metrics.screenHeight * 3 / 4));
            screen.window = SDL_CreateWindow("Vellumine", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                             width, height, SDL_WINDOW_SHOWN);
            break;
        case FrameworkTarget::root:
        case FrameworkTarget::windowId:
            mode = WindowMode::preview;
            host.x = XOpenDisplay(nullptr);
            if (!host.x) {
                std::fprintf(stderr, "vellumine: cannot open the X display\n");
                closeDisplay();
                return 1;
            }
            previousErrorHandler = XSetErrorHandler(onXError);
            foreign = command.target == FrameworkTarget::windowId
                          ? command.windowId
                          : parseId(std::getenv("XSCREENSAVER_WINDOW"));
            if (!foreign)
                foreign = DefaultRootWindow(host.x);
            if (!windowExists(host.x, foreign)) {
                std::fprintf(stderr, "vellumine: 0x%lx is not a window\n", foreign);
                closeDisplay();
                return -1;
            }
            host.id = foreign;
            {
                XWindowAttributes attributes{};
                XGetWindowAttributes(host.x, foreign, &attributes);
                width = attributes.width;
                height = attributes.height;
                host.visual = attributes.visual;
                host.depth = attributes.depth;
                const int number = DefaultScreen(host.x);
                metrics = {DisplayWidth(host.x, number), DisplayHeight(host.x, number),
                           DisplayWidth(host.x, number), DisplayHeight(host.x, number)};
            }
            XSelectInput(host.x, foreign, StructureNotifyMask | ExposureMask);
            host.gc = XCreateGC(host.x, foreign, 0, nullptr);
            XSync(host.x, False);
            if (hostWindowLost) {
                closeDisplay();
                return -1;
            }
            break;
    }
    if (!screen.window && !host.gc) {
        std::fprintf(stderr, "vellumine: cannot create the window: %s\n", SDL_GetError());
        closeDisplay();
        return command.mode == FrameworkMode::preview ? -1 : 1;
    }

    displayHooks.present = present;
    displayHooks.cursorPosition = cursorPosition;
    XSetIOErrorHandler(onDisplayLost);
    setMessageBoxMode(MessageBoxMode::interactive);
    screen.handle = createFrameworkWindow(width, height, mode);
    int result = 0;
    if (screen.handle) {
        present();
        // Right after creation SDL reports an X window other than the one it
        // shows, so the mark goes on once the first frame is up.
        if (command.target == FrameworkTarget::fullScreen)
            markFullScreen(screen.window);
        result = messageLoop();
    }
    closeDisplay();
    if (pendingSignal)
        endBySignal(pendingSignal);
    return result;
}

INT_PTR CALLBACK configureDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return ScreenSaverConfigureDialog(dialog, message, wParam, lParam);
}

}  // namespace

int runScreenSaver(int argc, char** argv) {
    setCommandLine(commandLineFrom(argc, argv));
    const FrameworkCommand command = parseFrameworkCommand(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.mode) {
        case FrameworkMode::invalid:
        case FrameworkMode::passwordChange:
            return -1;
        case FrameworkMode::configure:
            setMessageBoxMode(MessageBoxMode::interactive);
            // Linux has no foreground window to own the dialog.
            // The dialog's result (1 after OK, 0 after Cancel) is the exit code.
            if (!RegisterDialogClasses(hMainInstance))
                return 0;
            return static_cast<int>(
                DialogBoxParamA(hMainInstance, MAKEINTRESOURCEA(2003), nullptr, configureDialog, 0));
        case FrameworkMode::show:
        case FrameworkMode::preview:
            return runWindow(command);
    }
    return -1;
}

}  // namespace platform

int main(int argc, char** argv) {
    return platform::runScreenSaver(argc, argv);
}
