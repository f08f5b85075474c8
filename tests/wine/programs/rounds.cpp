// The Windows build's player over whole rounds of a show, on a clock of its
// own: the show is loaded as the saver loads it (temporary files, checks,
// workers), then the player's own tick procedure is called with the times at
// which each slide's hold begins and its end has passed, so that every slide
// is started, drawn and ended in turn without waiting for the real clock.
// Run by tests/wine/rounds.sh under Wine:
//   rounds.exe SHOW.DAT ROUNDS
// It says on standard output how far it got, and for each slide that was not
// the one due, or whose picture is not what the window shows, why; it exits 0
// when every slide of every round was shown in turn, and the show was given
// back. At the end it prints the process's peak working set.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "picture/decoder.h"
#include "playback/nextsurface.h"
#include "playback/sequencer.h"
#include "playback/state.h"
#include "show/loader.h"
// After the system's headers, which platform/winapi.h includes.
#include <psapi.h>

namespace {

constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;
constexpr std::int32_t periodMs = 50;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND makeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "VellumineRounds";
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RegisterClassA(&windowClass);
    return CreateWindowExA(WS_EX_TOPMOST, "VellumineRounds", "Rounds", WS_POPUP | WS_VISIBLE, 0, 0,
                           windowWidth, windowHeight, nullptr, nullptr, windowClass.hInstance, nullptr);
}

void pumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        // The player's own timer is never let run: this program is its clock.
        if (message.message == WM_TIMER)
            continue;
        DispatchMessageA(&message);
    }
}

// Whether the window shows the slide's surface where the player put it: a
// few points of the surface against the same points of the window.
bool surfaceOnScreen(const PlaybackState& s) {
    if (!s.surfaceDC || s.slideWidth <= 0 || s.slideHeight <= 0)
        return false;
    HDC screen = GetDC(s.window);
    bool same = true;
    for (const auto& [fx, fy] : {std::pair{1, 2}, std::pair{1, 4}, std::pair{3, 4}, std::pair{2, 3}}) {
        const int x = s.slideWidth * fx / (fx + fy);
        const int y = s.slideHeight * fy / (fx + fy + 1);
        same = same && GetPixel(screen, s.posX + x, s.posY + y) == GetPixel(s.surfaceDC, x, y);
    }
    ReleaseDC(s.window, screen);
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: rounds.exe SHOW.DAT ROUNDS\n");
        return 2;
    }
    const int rounds = std::atoi(argv[2]);
    choosePictureDepth(PictureDepth::palette);
    usePlaybackStyle(PlaybackStyle::classic, 0);

    const DWORD loadStart = GetTickCount();
    ShowHeader header{};
    SlideRecord* head = loadShow(argv[1], header);
    if (!head) {
        std::printf("the show did not load: %s\n", loadProblemText(lastLoadProblem));
        return 1;
    }
    std::vector<SlideRecord*> slides;
    for (SlideRecord* slide = head; slide; slide = slide->next)
        slides.push_back(slide);
    std::printf("loaded %zu slides in %lu ms\n", slides.size(), static_cast<unsigned long>(GetTickCount() - loadStart));
    std::fflush(stdout);

    HWND window = makeWindow();
    if (!window) {
        std::printf("no window\n");
        unloadShow(head, header);
        return 1;
    }
    pumpMessages();
    RECT client{};
    GetClientRect(window, &client);
    const int fullWidth = GetSystemMetrics(SM_CXFULLSCREEN);
    const int fullHeight = GetSystemMetrics(SM_CYFULLSCREEN);
    if (fullWidth > client.right + 10)
        header.smoothScaling = 1;
    const double scale = std::min(static_cast<double>(client.right) / fullWidth,
                                  static_cast<double>(client.bottom) / fullHeight);

    PlaybackState& s = playbackState;
    int faults = 0;
    int shown = 0;
    if (!startSlide(head, window, client.right, client.bottom, scale, periodMs, 0, &header)) {
        std::printf("the first slide did not start\n");
        ++faults;
    }
    const std::size_t due = slides.size() * static_cast<std::size_t>(rounds);
    DWORD roundStart = GetTickCount();
    for (std::size_t k = 0; k < due && faults < 10; ++k) {
        const SlideRecord* expected = slides[k % slides.size()];
        if (s.currentSlide != expected) {
            std::printf("slide start %zu: slide %d is on screen, slide %zu was due\n", k + 1, s.slideIndex + 1,
                        k % slides.size() + 1);
            ++faults;
        }
        // The first tick of the hold draws the picture; one past the end of
        // the slide starts the next.
        phaseTick(nullptr, WM_TIMER, s.timerId, s.inEndTick + 1);
        pumpMessages();
        if (surfaceOnScreen(s)) {
            ++shown;
        } else {
            std::printf("slide start %zu: the window does not show slide %zu's picture\n", k + 1,
                        k % slides.size() + 1);
            ++faults;
        }
        phaseTick(nullptr, WM_TIMER, s.timerId, s.outEndTick + 1);
        if ((k + 1) % slides.size() == 0) {
            std::printf("round %zu: every slide shown, in %lu ms\n", (k + 1) / slides.size(),
                        static_cast<unsigned long>(GetTickCount() - roundStart));
            roundStart = GetTickCount();
            std::fflush(stdout);
        }
    }
    stopShow();
    finishNextSurface();
    DestroyWindow(window);
    pumpMessages();
    unloadShow(head, header);

    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory))
        std::printf("peak working set: %lu MB\n", static_cast<unsigned long>(memory.PeakWorkingSetSize >> 20));
    std::printf("%d of %zu slide starts shown in turn\n", shown, due);
    return faults == 0 && shown == static_cast<int>(due) ? 0 : 1;
}
