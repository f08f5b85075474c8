// The SDL2 screen: a full-screen window or a window of our own, the frame's
// dirty part copied into the window's surface.
#include "platform/linux/app/sdlscreen.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

SDL_Window* window = nullptr;

}  // namespace

void prepareSdl() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // X11 only, whatever SDL_VIDEODRIVER says: no driver that nobody sees.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // A screen saver must not hold off the host's own screen saver.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
}

bool startSdlVideo() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "vellumine: no display: %s\n", SDL_GetError());
        return false;
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
        metrics = {desktop.w, desktop.h, desktop.w, desktop.h};
    return true;
}

void openFullScreen(int width, int height) {
    window =
        SDL_CreateWindow("Screen Saver", 0, 0, width, height,
                         SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
    SDL_ShowCursor(SDL_DISABLE);
}

void openOwnWindow(int width, int height) {
    window = SDL_CreateWindow("Vellumine", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_SHOWN);
}

SDL_Window* sdlScreen() {
    return window;
}

const char* sdlError() {
    return SDL_GetError();
}

void presentToSdl(Surface& frame) {
    RECT& dirty = frame.dirty;
    if (dirty.left >= dirty.right || dirty.top >= dirty.bottom)
        return;
    SDL_Surface* target = SDL_GetWindowSurface(window);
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
        SDL_UpdateWindowSurfaceRects(window, &area, 1);
    }
    dirty = {0, 0, 0, 0};
}

bool sdlCursorPosition(POINT* at) {
    if (!window)
        return false;
    int x = 0, y = 0, left = 0, top = 0;
    SDL_GetGlobalMouseState(&x, &y);
    SDL_GetWindowPosition(window, &left, &top);
    *at = {x - left, y - top};
    return true;
}

void closeSdlScreen() {
    if (window)
        SDL_DestroyWindow(window);
    window = nullptr;
}

}  // namespace platform
