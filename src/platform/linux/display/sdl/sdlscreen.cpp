// The SDL2 display driver, the SDL plugin with input.cpp and shmimage.cpp.
// SDL makes the windows and brings their input; the frame's dirty part goes to
// the show's window through the X server's shared memory where the display has
// it (shmimage.h), else into SDL's software framebuffer. Either holds what is
// on the screen, so only the rows and columns that differ from it are copied
// and put, and a frame redrawn the same as before is not presented at all. SDL
// never makes a GL context or a renderer: its framebuffer acceleration is off,
// which would draw through the GL of a machine without a GPU. Full screen
// covers every monitor, as the Monitors setting places them
// (platform/monitorlayout.h): the show on the primary (whose size is the
// screen size) or across all of them, and on the others black or the show's
// frame scaled to fit; input on any of them goes to the show's window. The
// monitors are SDL's displays (RandR's outputs), or the Xinerama screens where
// SDL sees one display over several of them.
#include "platform/linux/display/sdl/sdlscreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/linux/display/marker.h"
#include "platform/linux/display/sdl/input.h"
#include "platform/linux/display/sdl/shmimage.h"
#include "platform/linux/plugins/pluginside.h"

namespace platform {

namespace {

// A window that shows the show's frame scaled to fit, kept in the middle.
struct MirrorWindow {
    SDL_Window* window = nullptr;
    bool stale = true;  // to be filled black and drawn whole
};

// A window that plays a show: the first one's frame is the screen window's,
// each other one's (each) that of a window beside it.
struct ShowOutput {
    SDL_Window* window = nullptr;
    ShmWindow* shm = nullptr;
    // The window must be put whole: its first frame, or after an exposure.
    bool stale = true;
    const Surface* frame = nullptr;  // null for the first
};

// The driver's context.
struct SdlScreen {
    SDL_Window* show = nullptr;
    std::vector<ShowOutput> beside;  // each: the other monitors' shows
    std::vector<ScreenArea> besideAreas;
    std::vector<SDL_Window*> black;  // the other outputs
    std::vector<MirrorWindow> mirrors;
    std::vector<ScreenArea> monitors;  // as they were when the windows were placed
    // A connection of our own that hears RandR's changes of the outputs and
    // their CRTCs, which SDL does not all pass on (an output turned off stays
    // connected), and the X screens the monitors were found on.
    ::Display* watch = nullptr;
    std::vector<ScreenArea> screens;
    ShmWindow* shm = nullptr;
    // The window must be put whole: its first frame, or after an exposure.
    bool stale = true;
    bool fullScreen = false;
    bool marked = false;
    // For the CPU bench ($VELLUMINE_PRESENT_COUNT, written at the end with
    // the time of the end): presents made, and when the first and the last
    // were made (ms on the steady clock).
    long presents = 0;
    long long firstPresent = 0, lastPresent = 0;
    // For the bench's intervals ($VELLUMINE_PRESENT_TIMES, written at the
    // end): when each present was made, µs on the steady clock.
    bool keepTimes = false;
    std::vector<long long> presentTimes;
};

unsigned long xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

constexpr Uint32 fullScreenFlags =
    SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;

// The monitors, the primary first: SDL's displays, or where SDL has one
// display only, the X server's Xinerama screens (two X screens joined, where
// RandR has no layout).
std::vector<ScreenArea> listMonitors() {
    std::vector<ScreenArea> monitors;
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(display, &bounds) == 0)
            monitors.push_back({bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h});
    }
    if (monitors.size() > 1)
        return monitors;
    if (::Display* x = XOpenDisplay(nullptr)) {
        int count = 0;
        XineramaScreenInfo* screens = XineramaIsActive(x) ? XineramaQueryScreens(x, &count) : nullptr;
        if (screens && count > 1) {
            monitors.clear();
            for (int i = 0; i < count; ++i)
                monitors.push_back({screens[i].x_org, screens[i].y_org, screens[i].x_org + screens[i].width,
                                    screens[i].y_org + screens[i].height});
        }
        if (screens)
            XFree(screens);
        XCloseDisplay(x);
    }
    return monitors;
}

// The X server's own list of the monitors (Xinerama's, which RandR also
// answers with its CRTCs).
std::vector<ScreenArea> xScreens(::Display* x) {
    std::vector<ScreenArea> screens;
    int count = 0;
    XineramaScreenInfo* info = XineramaIsActive(x) ? XineramaQueryScreens(x, &count) : nullptr;
    for (int i = 0; i < count; ++i)
        screens.push_back(
            {info[i].x_org, info[i].y_org, info[i].x_org + info[i].width, info[i].y_org + info[i].height});
    if (info)
        XFree(info);
    return screens;
}

void watchMonitors(SdlScreen& screen) {
    screen.watch = XOpenDisplay(nullptr);
    if (!screen.watch)
        return;
    // Asked of the server first: on a display without RandR (Xinerama
    // screens) the RandR library's own query says so on standard error and
    // keeps memory it never gives back.
    int opcode = 0, eventBase = 0, errorBase = 0;
    if (XQueryExtension(screen.watch, "RANDR", &opcode, &eventBase, &errorBase) &&
        XRRQueryExtension(screen.watch, &eventBase, &errorBase))
        XRRSelectInput(screen.watch, DefaultRootWindow(screen.watch),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    screen.screens = xScreens(screen.watch);
}

// Whether RandR said something changed and the X server's monitors now
// differ from those the windows were placed on.
bool xScreensChanged(SdlScreen& screen) {
    if (!screen.watch || !XPending(screen.watch))
        return false;
    while (XPending(screen.watch)) {
        XEvent event;
        XNextEvent(screen.watch, &event);
    }
    return xScreens(screen.watch) != screen.screens;
}

bool isSdlDisplay(const ScreenArea& area) {
    for (int display = 0; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(display, &bounds) == 0 &&
            area == ScreenArea{bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h})
            return true;
    }
    return false;
}

// A window over area: full screen on SDL's display where area is one, else
// a borderless window over it (a Xinerama screen, the span of several).
SDL_Window* windowOver(const ScreenArea& area) {
    const Uint32 flags = isSdlDisplay(area) ? fullScreenFlags : SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    return SDL_CreateWindow("Screen Saver", area.left, area.top, area.width(), area.height(), flags);
}

void openBlackOutput(SdlScreen& screen, const ScreenArea& area) {
    SDL_Window* window = windowOver(area);
    if (!window)
        return;
    screen.black.push_back(window);
    const unsigned long id = xWindowOf(window);
    if (!id || !paintWindowBlack(id)) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window);
        }
    }
}

void openMirror(SdlScreen& screen, const ScreenArea& area) {
    if (SDL_Window* window = windowOver(area))
        screen.mirrors.push_back({window, true});
}

void openBesideShow(SdlScreen& screen, const ScreenArea& area) {
    SDL_Window* window = windowOver(area);
    if (!window)
        return;
    ShowOutput output;
    output.window = window;
    if (const unsigned long id = xWindowOf(window))
        output.shm = openShmWindow(id, area.width(), area.height());
    screen.beside.push_back(output);
    screen.besideAreas.push_back(area);
}

// The hints SDL's video needs before it starts.
void prepareSdl() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // X11 only, whatever SDL_VIDEODRIVER says: no driver that nobody sees.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A screen saver must not hold off the host's own screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The software framebuffer is SDL's own, never a renderer's texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

void* create() {
    return new (std::nothrow) SdlScreen;
}

int open(void* context, const ScreenRequest& request, int& width, int& height) {
    SdlScreen& screen = *static_cast<SdlScreen*>(context);
    prepareSdl();
    if (const char* times = std::getenv("VELLUMINE_PRESENT_TIMES"); times && *times)
        screen.keepTimes = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vellumine: no display: %s\n", SDL_GetError());
        return 1;
    }
    // The program's screen metrics, which GetSystemMetrics reads.
    ScreenMetrics& metrics = *programCalls().metrics;
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        metrics = {desktop.w, desktop.h, desktop.w, desktop.h};
    screen.monitors = listMonitors();
    const std::vector<MonitorPlacement> placements = placeMonitors(
        request.kind == ScreenKind::fullScreen ? request.monitors : MonitorsMode::primary, screen.monitors, 0, 0);
    ScreenArea shown{0, 0, metrics.screenWidth, metrics.screenHeight};
    if (!placements.empty())
        shown = placements.front().area;
    metrics = {shown.width(), shown.height(), shown.width(), shown.height(), desktop.refresh_rate};
    screen.fullScreen = request.kind == ScreenKind::fullScreen;
    if (screen.fullScreen) {
        width = metrics.screenWidth;
        height = metrics.screenHeight;
        // The show's window comes last, so that it is the one with the focus.
        for (std::size_t i = 1; i < placements.size(); ++i)
            if (placements[i].role == MonitorRole::mirror)
                openMirror(screen, placements[i].area);
            else if (placements[i].role == MonitorRole::show)
                openBesideShow(screen, placements[i].area);
            else
                openBlackOutput(screen, placements[i].area);
        screen.show = windowOver(shown);
        SDL_ShowCursor(SDL_DISABLE);
        watchMonitors(screen);
    } else {
        width = std::min(1024, std::max(160, metrics.screenWidth * 3 / 4));
        height = std::min(768, std::max(120, metrics.screenHeight * 3 / 4));
        screen.show = SDL_CreateWindow("Vellumine", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                       SDL_WINDOW_SHOWN);
    }
    if (!screen.show) {
        std::fprintf(stderr, "vellumine: cannot create the window: %s\n", SDL_GetError());
        return 1;
    }
    if (const unsigned long id = xWindowOf(screen.show))
        screen.shm = openShmWindow(id, width, height);
    return 0;
}

long long steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void notePresent(SdlScreen& screen) {
    if (screen.keepTimes)
        screen.presentTimes.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    const long long now = steadyMs();
    if (screen.presents++ == 0)
        screen.firstPresent = now;
    screen.lastPresent = now;
}

void exposed(SdlScreen& screen) {
    screen.stale = true;
    for (ShowOutput& output : screen.beside) {
        output.stale = true;
        if (output.frame)
            const_cast<Surface*>(output.frame)->markDirty({0, 0, output.frame->width, output.frame->height});
    }
    for (MirrorWindow& mirror : screen.mirrors)
        mirror.stale = true;
}

// Copies the part of area in which frame differs from the screen's copy
// (shown, stride pixels a row) into that copy; returns that part, empty when
// nothing differs.
RECT copyChanged(const Surface& frame, const RECT& area, std::uint32_t* shown, int stride) {
    RECT changed{area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint32_t* in = frame.row(y);
        std::uint32_t* out = shown + static_cast<std::size_t>(y) * stride;
        int left = area.left, right = area.right;
        if (std::memcmp(in + left, out + left, static_cast<std::size_t>(right - left) * 4) == 0)
            continue;
        while (in[left] == out[left])
            ++left;
        while (in[right - 1] == out[right - 1])
            --right;
        std::memcpy(out + left, in + left, static_cast<std::size_t>(right - left) * 4);
        changed = {std::min<LONG>(changed.left, left), std::min<LONG>(changed.top, y),
                   std::max<LONG>(changed.right, right), y + 1};
    }
    return changed;
}

// Copies area whole into the screen's copy.
void copyAll(const Surface& frame, const RECT& area, std::uint32_t* shown, int stride) {
    for (int y = area.top; y < area.bottom; ++y)
        std::memcpy(shown + static_cast<std::size_t>(y) * stride + area.left, frame.row(y) + area.left,
                    static_cast<std::size_t>(area.right - area.left) * 4);
}

bool isEmpty(const RECT& area) {
    return area.left >= area.right || area.top >= area.bottom;
}

bool presentToShm(ShmWindow* shm, bool stale, const Surface& frame, const RECT& area) {
    int stride = 0;
    std::uint32_t* shown = shmPixels(shm, stride);
    RECT changed = area;
    if (stale)
        copyAll(frame, area, shown, stride);
    else
        changed = copyChanged(frame, area, shown, stride);
    if (isEmpty(changed))
        return false;
    putShm(shm, changed);
    return true;
}

// For the tests that compare the screen with the frame ($VELLUMINE_FRAME_DUMP):
// after every present the whole frame, as a binary PPM, replaced at once.
void dumpFrame(const Surface& frame) {
    static const char* path = std::getenv("VELLUMINE_FRAME_DUMP");
    if (!path || !*path)
        return;
    const std::string partial = std::string(path) + ".partial";
    std::FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", frame.width, frame.height);
    std::vector<unsigned char> row(static_cast<std::size_t>(frame.width) * 3);
    for (int y = 0; y < frame.height; ++y) {
        const std::uint32_t* in = frame.row(y);
        for (int x = 0; x < frame.width; ++x) {
            row[x * 3] = static_cast<unsigned char>(in[x] >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(in[x] >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(in[x]);
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    if (std::fclose(file) == 0)
        std::rename(partial.c_str(), path);
}

bool presentToSurface(SDL_Window* window, bool stale, const Surface& frame, const RECT& wanted) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target)
        return false;
    RECT area{wanted.left, wanted.top, std::min<LONG>(wanted.right, target->w),
              std::min<LONG>(wanted.bottom, target->h)};
    if (isEmpty(area))
        return false;
    SDL_LockSurface(target);
    const bool sameFormat = target->format->BytesPerPixel == 4 && target->format->Rmask == 0xFF0000 &&
                            target->format->Gmask == 0xFF00 && target->format->Bmask == 0xFF;
    if (sameFormat && !stale) {
        area = copyChanged(frame, area, static_cast<std::uint32_t*>(target->pixels), target->pitch / 4);
        SDL_UnlockSurface(target);
        if (isEmpty(area))
            return false;
        const SDL_Rect rect{area.left, area.top, area.right - area.left, area.bottom - area.top};
        SDL_UpdateWindowSurfaceRects(window, &rect, 1);
        return true;
    }
    const int right = area.right, bottom = area.bottom;
    for (int y = area.top; y < bottom; ++y) {
        const std::uint32_t* in = frame.row(y) + area.left;
        auto* out = static_cast<std::uint8_t*>(target->pixels) + static_cast<std::size_t>(y) * target->pitch +
                    static_cast<std::size_t>(area.left) * target->format->BytesPerPixel;
        if (sameFormat) {
            std::memcpy(out, in, static_cast<std::size_t>(right - area.left) * 4);
        } else {
            for (int x = 0; x < right - area.left; ++x) {
                const std::uint32_t mapped =
                    SDL_MapRGB(target->format, (in[x] >> 16) & 0xFF, (in[x] >> 8) & 0xFF, in[x] & 0xFF);
                std::memcpy(out + x * target->format->BytesPerPixel, &mapped, target->format->BytesPerPixel);
            }
        }
    }
    SDL_UnlockSurface(target);
    const SDL_Rect rect{area.left, area.top, right - area.left, bottom - area.top};
    SDL_UpdateWindowSurfaceRects(window, &rect, 1);
    return true;
}

// The frame's area drawn into a mirror, the frame scaled by one factor to fit
// in the middle of it, each mirror pixel the frame's pixel under its top-left
// corner.
void presentToMirror(MirrorWindow& mirror, const Surface& frame, RECT area) {
    SDL_Surface* target = SDL_GetWindowSurface(mirror.window);
    if (!target || frame.width <= 0 || frame.height <= 0)
        return;
    const double scale = std::min(static_cast<double>(target->w) / frame.width,
                                  static_cast<double>(target->h) / frame.height);
    const int shownWidth = static_cast<int>(frame.width * scale), shownHeight = static_cast<int>(frame.height * scale);
    const int left = (target->w - shownWidth) / 2, top = (target->h - shownHeight) / 2;
    SDL_LockSurface(target);
    if (mirror.stale) {
        SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
        area = {0, 0, frame.width, frame.height};
    }
    const int x0 = left + static_cast<int>(std::floor(area.left * scale));
    const int x1 = std::min(left + shownWidth, left + static_cast<int>(std::ceil(area.right * scale)));
    const int y0 = top + static_cast<int>(std::floor(area.top * scale));
    const int y1 = std::min(top + shownHeight, top + static_cast<int>(std::ceil(area.bottom * scale)));
    const int bytes = target->format->BytesPerPixel;
    const bool sameFormat = bytes == 4 && target->format->Rmask == 0xFF0000 && target->format->Gmask == 0xFF00 &&
                            target->format->Bmask == 0xFF;
    for (int y = y0; y < y1; ++y) {
        const int sourceY = std::min(frame.height - 1, static_cast<int>((y - top) / scale));
        const std::uint32_t* in = frame.row(sourceY);
        auto* out = static_cast<std::uint8_t*>(target->pixels) + static_cast<std::size_t>(y) * target->pitch;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t pixel = in[std::min(frame.width - 1, static_cast<int>((x - left) / scale))];
            const std::uint32_t mapped =
                sameFormat ? pixel : SDL_MapRGB(target->format, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
            std::memcpy(out + static_cast<std::size_t>(x) * bytes, &mapped, bytes);
        }
    }
    SDL_UnlockSurface(target);
    if (mirror.stale) {
        SDL_UpdateWindowSurface(mirror.window);
        mirror.stale = false;
    } else if (x0 < x1 && y0 < y1) {
        const SDL_Rect rect{x0, y0, x1 - x0, y1 - y0};
        SDL_UpdateWindowSurfaceRects(mirror.window, &rect, 1);
    }
}

void present(void* context, Surface& frame) {
    SdlScreen& screen = *static_cast<SdlScreen*>(context);
    RECT& dirty = frame.dirty;
    const RECT area{std::max(0, dirty.left), std::max(0, dirty.top), std::min<int>(dirty.right, frame.width),
                    std::min<int>(dirty.bottom, frame.height)};
    dirty = {0, 0, 0, 0};
    if (!screen.show || isEmpty(area))
        return;
    for (ShowOutput& output : screen.beside)
        if (output.frame == &frame) {
            const bool put = output.shm ? presentToShm(output.shm, output.stale, frame, area)
                                        : presentToSurface(output.window, output.stale, frame, area);
            if (put && area.left == 0 && area.top == 0 && area.right == frame.width && area.bottom == frame.height)
                output.stale = false;
            return;
        }
    const bool presented = screen.shm ? presentToShm(screen.shm, screen.stale, frame, area)
                                      : presentToSurface(screen.show, screen.stale, frame, area);
    if (!presented)
        return;
    for (MirrorWindow& mirror : screen.mirrors)
        presentToMirror(mirror, frame, area);
    // A window put whole once is up to date; an exposure marks it stale again.
    if (screen.stale && area.left == 0 && area.top == 0 && area.right == frame.width &&
        area.bottom == frame.height)
        screen.stale = false;
    notePresent(screen);
    dumpFrame(frame);
    // Right after creation SDL reports an X window other than the one it
    // shows, so the mark goes on once the first frame is up.
    if (screen.fullScreen && !screen.marked) {
        screen.marked = true;
        markFullScreen(xWindowOf(screen.show));
    }
}

bool monitorsChanged(SdlScreen& screen) {
    return listMonitors() != screen.monitors;
}

bool pollInput(void* context, HWND window) {
    SdlScreen& screen = *static_cast<SdlScreen*>(context);
    if (xScreensChanged(screen)) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return true;
    }
    const ScreenCalls calls{
        &screen,
        [](void* from) { exposed(*static_cast<SdlScreen*>(from)); },
        [](void* from) { return monitorsChanged(*static_cast<SdlScreen*>(from)); },
    };
    return deliverInput(window, screen.show, calls);
}

void waitForInput(void*, int timeout) {
    SDL_WaitEventTimeout(nullptr, timeout);
}

bool cursorPosition(void* context, POINT* at) {
    const SdlScreen& screen = *static_cast<SdlScreen*>(context);
    if (!screen.show)
        return false;
    int x = 0, y = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(screen.show, &left, &top);
    *at = {x - left, y - top};
    return true;
}

bool besideShow(void* context, int index, int& width, int& height) {
    const SdlScreen& screen = *static_cast<SdlScreen*>(context);
    if (index < 1 || index > static_cast<int>(screen.besideAreas.size()))
        return false;
    width = screen.besideAreas[index - 1].width();
    height = screen.besideAreas[index - 1].height();
    return true;
}

void attachFrame(void* context, int index, const Surface& frame) {
    SdlScreen& screen = *static_cast<SdlScreen*>(context);
    if (index >= 1 && index <= static_cast<int>(screen.beside.size()))
        screen.beside[index - 1].frame = &frame;
}

void close(void* context) {
    if (!context)
        return;
    SdlScreen& screen = *static_cast<SdlScreen*>(context);
    // The shared image is drawn into the show's window: it goes first.
    closeShmWindow(screen.shm);
    for (ShowOutput& output : screen.beside) {
        closeShmWindow(output.shm);
        SDL_DestroyWindow(output.window);
    }
    if (screen.show)
        SDL_DestroyWindow(screen.show);
    for (SDL_Window* window : screen.black)
        SDL_DestroyWindow(window);
    for (const MirrorWindow& mirror : screen.mirrors)
        SDL_DestroyWindow(mirror.window);
    if (screen.watch)
        XCloseDisplay(screen.watch);
    if (const char* count = std::getenv("VELLUMINE_PRESENT_COUNT"); count && *count)
        if (std::FILE* file = std::fopen(count, "w")) {
            std::fprintf(file, "%ld %lld %lld %lld\n", screen.presents, screen.firstPresent, screen.lastPresent,
                         steadyMs());
            std::fclose(file);
        }
    if (const char* times = std::getenv("VELLUMINE_PRESENT_TIMES"); times && *times)
        if (std::FILE* file = std::fopen(times, "w")) {
            for (long long at : screen.presentTimes)
                std::fprintf(file, "%lld\n", at);
            std::fclose(file);
        }
    delete &screen;
    // SDL_Quit is left to the process's end: it would unload the X libraries
    // SDL opened, and the caches they keep would then show up as leaks of
    // unknown origin in sanitizer runs.
}

}  // namespace

// The plugin's one entry: the driver.
extern "C" [[gnu::visibility("default")]] const DisplayDriver vellumineSdlDisplay{
    create, open, present, pollInput, waitForInput, cursorPosition, close, besideShow, attachFrame};

}  // namespace platform
