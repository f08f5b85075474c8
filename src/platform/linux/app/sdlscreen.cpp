// The SDL2 display driver, the SDL plugin with input.cpp and shmimage.cpp.
// SDL makes the windows and brings their input; the frame's dirty part goes to
// the show's window through the X server's shared memory where the display has
// it (shmimage.h), else into SDL's software framebuffer. SDL never makes a GL
// context or a renderer: its framebuffer acceleration is off, which would draw
// through the GL of a machine without a GPU. Full screen covers every output:
// the show on the primary (SDL's first display, whose size is the screen
// size), black windows on the others, and input on any of them goes to the
// show's window.
#include "platform/linux/app/sdlscreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/app/input.h"
#include "platform/linux/app/marker.h"
#include "platform/linux/app/shmimage.h"

namespace platform {

namespace {

struct SdlScreen {
    SDL_Window* show = nullptr;
    std::vector<SDL_Window*> black;  // the other outputs
    ShmWindow* shm = nullptr;
    bool fullScreen = false;
    bool marked = false;
    long presents = 0;
};
SdlScreen screen;

unsigned long xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

constexpr Uint32 fullScreenFlags =
    SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;

void openBlackOutputs() {
    for (int display = 1; display < SDL_GetNumVideoDisplays(); ++display) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(display, &bounds) != 0)
            continue;
        SDL_Window* window = SDL_CreateWindow("Screen Saver", bounds.x, bounds.y, bounds.w, bounds.h, fullScreenFlags);
        if (!window)
            continue;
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
}

// The hints SDL's video needs before it starts.
void prepareSdl() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A screen saver must not hold off the host's own screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The software framebuffer is SDL's own, never a renderer's texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

int open(const ScreenRequest& request, int& width, int& height) {
    prepareSdl();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vellumine: no display: %s\n", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        metrics = {desktop.w, desktop.h, desktop.w, desktop.h};
    SDL_Rect primary{0, 0, metrics.screenWidth, metrics.screenHeight};
    SDL_GetDisplayBounds(0, &primary);
    screen.fullScreen = request.kind == ScreenKind::fullScreen;
    if (screen.fullScreen) {
        width = metrics.screenWidth;
        height = metrics.screenHeight;
        // The show's window comes last, so that it is the one with the focus.
        openBlackOutputs();
        screen.show = SDL_CreateWindow("Screen Saver", primary.x, primary.y, width, height, fullScreenFlags);
        SDL_ShowCursor(SDL_DISABLE);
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

void presentToSurface(Surface& frame, const RECT& area) {
    SDL_Surface* target = SDL_GetWindowSurface(screen.show);
    if (!target)
        return;
    const int right = std::min<int>(area.right, target->w);
    const int bottom = std::min<int>(area.bottom, target->h);
    if (area.left >= right || area.top >= bottom)
        return;
    SDL_LockSurface(target);
    const bool sameFormat = target->format->BytesPerPixel == 4 && target->format->Rmask == 0xFF0000 &&
                            target->format->Gmask == 0xFF00 && target->format->Bmask == 0xFF;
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
    SDL_UpdateWindowSurfaceRects(screen.show, &rect, 1);
}

void present(Surface& frame) {
    RECT& dirty = frame.dirty;
    const RECT area{std::max(0, dirty.left), std::max(0, dirty.top), std::min<int>(dirty.right, frame.width),
                    std::min<int>(dirty.bottom, frame.height)};
    dirty = {0, 0, 0, 0};
    if (!screen.show || area.left >= area.right || area.top >= area.bottom)
        return;
    if (screen.shm)
        presentShm(screen.shm, frame, area);
    else
        presentToSurface(frame, area);
    ++screen.presents;
    // Right after creation SDL reports an X window other than the one it
    // shows, so the mark goes on once the first frame is up.
    if (screen.fullScreen && !screen.marked) {
        screen.marked = true;
        markFullScreen(xWindowOf(screen.show));
    }
}

bool pollInput(HWND window) {
    return deliverInput(window, screen.show);
}

void waitForInput(int timeout) {
    SDL_WaitEventTimeout(nullptr, timeout);
}

bool cursorPosition(POINT* at) {
    if (!screen.show)
        return false;
    int x = 0, y = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(screen.show, &left, &top);
    *at = {x - left, y - top};
    return true;
}

void close() {
    // The shared image is drawn into the show's window: it goes first.
    closeShmWindow(screen.shm);
    if (screen.show)
        SDL_DestroyWindow(screen.show);
    for (SDL_Window* window : screen.black)
        SDL_DestroyWindow(window);
    if (const char* count = std::getenv("VELLUMINE_PRESENT_COUNT"); count && *count)
        if (std::FILE* file = std::fopen(count, "w")) {
            std::fprintf(file, "%ld\n", screen.presents);
            std::fclose(file);
        }
    screen = {};
    // SDL_Quit is left to the process's end: it would unload the X libraries
    // SDL opened, and the caches they keep would then show up as leaks of
    // unknown origin in sanitizer runs.
}

}  // namespace

// The plugin's one entry: the driver.
extern "C" [[gnu::visibility("default")]] const DisplayDriver vellumineSdlDisplay{
    open, present, pollInput, waitForInput, cursorPosition, close};

}  // namespace platform
