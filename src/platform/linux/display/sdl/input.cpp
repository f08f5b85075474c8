// Input mapping: SDL's keys, pointer and window events as the Windows messages
// the framework's procedure reads (WM_KEYDOWN with virtual keys, WM_MOUSEMOVE,
// the buttons, WM_ACTIVATE on focus loss, WM_CLOSE), from the show's window
// and the black windows of the other outputs alike.
#include "platform/linux/display/sdl/input.h"

#include <SDL2/SDL.h>

#include "platform/linux/user/queue.h"
#include "platform/linux/user/windows.h"

namespace platform {

namespace {

WPARAM virtualKey(SDL_Keycode key) {
    if (key >= 'a' && key <= 'z')
        return static_cast<WPARAM>(key - 'a' + 'A');
    if (key == SDLK_ESCAPE)
        return VK_ESCAPE;
    return static_cast<WPARAM>(key & 0xFF);
}

// Where a point of the window with this identifier lies in the show's window.
POINT inShow(Uint32 from, SDL_Window* show, int x, int y) {
    SDL_Window* source = SDL_GetWindowFromID(from);
    if (!source || source == show)
        return {x, y};
    int left = 0, top = 0, showLeft = 0, showTop = 0;
    SDL_GetWindowPosition(source, &left, &top);
    SDL_GetWindowPosition(show, &showLeft, &showTop);
    return {x + left - showLeft, y + top - showTop};
}

void deliver(HWND window, SDL_Window* show, const ScreenCalls& calls, const SDL_Event& event) {
    if (!liveWindow(window))
        return;
    switch (event.type) {
        case SDL_KEYDOWN:
            SendMessageA(window, (event.key.keysym.mod & KMOD_ALT) ? WM_SYSKEYDOWN : WM_KEYDOWN,
                         virtualKey(event.key.keysym.sym), 0);
            break;
        case SDL_MOUSEMOTION: {
            const POINT at = inShow(event.motion.windowID, show, event.motion.x, event.motion.y);
            SendMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
            break;
        }
        case SDL_MOUSEBUTTONDOWN: {
            const POINT point = inShow(event.button.windowID, show, event.button.x, event.button.y);
            const LPARAM at = MAKELPARAM(point.x, point.y);
            const UINT message = event.button.button == SDL_BUTTON_RIGHT    ? WM_RBUTTONDOWN
                                 : event.button.button == SDL_BUTTON_MIDDLE ? WM_MBUTTONDOWN
                                                                            : WM_LBUTTONDOWN;
            SendMessageA(window, message, 0, at);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Focus that moves between our own windows stays with the show.
                if (!SDL_GetKeyboardFocus())
                    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                PostMessageA(window, WM_CLOSE, 0, 0);
            } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The show's window or a mirror of it: both are drawn from the frame.
                Window* w = liveWindow(window);
                w->frame.markDirty({0, 0, w->frame.width, w->frame.height});
                calls.exposed(calls.context);
            }
            break;
        case SDL_DISPLAYEVENT:
            // A monitor came or went: the windows no longer lie where they
            // should, and the saver ends as it does on input. (SDL also
            // announces the monitors it found at the start.)
            if ((event.display.event == SDL_DISPLAYEVENT_CONNECTED ||
                 event.display.event == SDL_DISPLAYEVENT_DISCONNECTED) &&
                calls.monitorsChanged(calls.context))
                PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        case SDL_QUIT:
            PostMessageA(window, WM_CLOSE, 0, 0);
            break;
        default:
            return;
    }
}

}  // namespace

bool deliverInput(HWND window, SDL_Window* show, const ScreenCalls& calls) {
    SDL_Event event;
    bool any = false;
    while (show && !quitPosted() && SDL_PollEvent(&event)) {
        deliver(window, show, calls, event);
        any = true;
    }
    return any;
}

}  // namespace platform
