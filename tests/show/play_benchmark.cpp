// The ticks at which slides start while a real show plays, beside every other
// tick: the show plays through the screen saver's own procedure in a headless
// window of the given size, its ticks 50 ms apart on the steady clock as the
// show's timer gives them, so that the next picture is decoded and reduced
// ahead while the slide before it plays. Run by scripts/bench-memory, or by
// hand:
//   show_play_benchmark SHOW.DAT [WIDTHxHEIGHT] [SLIDES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/host/host.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "playback/state.h"
#include "showtest.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: show_play_benchmark SHOW.DAT [WIDTHxHEIGHT] [SLIDES]\n");
        return 2;
    }
    int width = 3840, height = 2160;
    if (argc > 2 && std::sscanf(argv[2], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "show_play_benchmark: %s is not a size such as 3840x2160\n", argv[2]);
        return 2;
    }
    const int slides = argc > 3 ? std::atoi(argv[3]) : 8;
    setMessageBoxMode(MessageBoxMode::standardError);
    silenceSoundOutput();
    setCommandLine("vellumine /s");
    PrivateTempDir temporary;
    PrivateTempDir windows(false);
    fs::create_symlink(fs::absolute(argv[1]), windows.file("Vellumine.DAT"));
    setWindowsDirectory(windows.path());

    HeadlessDisplay display;
    display.screenWidth = display.fullScreenWidth = width;
    display.screenHeight = display.fullScreenHeight = height;
    display.startTime = 1000;
    startHeadless(display);
    HWND window = createScreenSaverWindow(width, height);
    if (!window) {
        std::fprintf(stderr, "show_play_benchmark: the show did not start\n");
        return 1;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> starts, others;
    DWORD time = 1000;
    Clock::time_point due = Clock::now();
    while (playbackState.slidesStarted <= slides) {
        due += std::chrono::milliseconds(50);
        std::this_thread::sleep_until(due);
        const int started = playbackState.slidesStarted;
        const Clock::time_point begin = Clock::now();
        time += 50;
        advanceVirtualClock(time);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        (playbackState.slidesStarted != started ? starts : others).push_back(ms);
    }
    DestroyWindow(window);
    pumpMessages();
    std::sort(starts.begin(), starts.end());
    std::sort(others.begin(), others.end());
    std::printf(
        "%s at %d x %d: %zu slide starts, worst %.1f ms, median %.1f ms; other ticks: worst %.1f ms, "
        "median %.1f ms\n",
        fs::path(argv[1]).filename().c_str(), width, height, starts.size(), starts.back(),
        starts[starts.size() / 2], others.empty() ? 0.0 : others.back(),
        others.empty() ? 0.0 : others[others.size() / 2]);
    return 0;
}
