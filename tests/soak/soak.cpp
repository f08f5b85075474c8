// vellumine-soak: plays a show on the headless display for days of virtual
// time, through the screen saver's own window procedure, with the tick counter
// starting shortly before its 32-bit wrap. Checks, and reports as JSON, that
// every slide runs its three phases for exactly as long as it should, also the
// slides across the wrap, and that GDI objects, open videos and memory stay
// flat from the first hour to the last.
//   vellumine-soak SHOW.DAT [--days D] [--size WxH] [--lead-ms MS]
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "playback/state.h"
#include "playback/video.h"

#include "leaks.h"
#include "sanitizers.h"

#if VELLUMINE_SANITIZED_HEAP
// The sanitizer runtime's own count; GCC ships the runtime, not its header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace fs = std::filesystem;

namespace {

// Bytes of heap in use by the program: what it holds, without the freed
// memory an allocator keeps (the sanitizer's quarantine grows the resident
// size for hours).
std::size_t heapInUse() {
#if VELLUMINE_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

constexpr DWORD tickMs = 50;
constexpr long ticksPerHour = 3600L * 1000 / tickMs;
// Room for the allocator's own bookkeeping between two hours' highest marks.
constexpr std::size_t heapSlackBytes = 64 * 1024;

long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// The largest count of each kind of object seen during one virtual hour.
struct HourSample {
    GdiObjectCounts most;
    int mostVideos = 0;
    std::size_t mostHeap = 0;
    long residentKb = 0;
};

void keepLargest(HourSample& sample) {
    GdiObjectCounts now = gdiObjectCounts();
    GdiObjectCounts& most = sample.most;
    most.dcs = std::max(most.dcs, now.dcs);
    most.bitmaps = std::max(most.bitmaps, now.bitmaps);
    most.brushes = std::max(most.brushes, now.brushes);
    most.regions = std::max(most.regions, now.regions);
    most.palettes = std::max(most.palettes, now.palettes);
    most.timers = std::max(most.timers, now.timers);
    sample.mostVideos = std::max(sample.mostVideos, static_cast<int>(openVideos));
    sample.mostHeap = std::max(sample.mostHeap, heapInUse());
}

bool sameOrFewer(const HourSample& last, const HourSample& first) {
    const GdiObjectCounts& a = last.most;
    const GdiObjectCounts& b = first.most;
    return a.dcs <= b.dcs && a.bitmaps <= b.bitmaps && a.brushes <= b.brushes && a.regions <= b.regions &&
           a.palettes <= b.palettes && a.timers <= b.timers && last.mostVideos <= first.mostVideos;
}

std::string countsJson(const HourSample& sample) {
    const GdiObjectCounts& c = sample.most;
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"dcs\":%d,\"bitmaps\":%d,\"brushes\":%d,\"regions\":%d,\"palettes\":%d,\"timers\":%d,"
                  "\"videos\":%d,\"heapBytes\":%zu,\"rssKb\":%ld}",
                  c.dcs, c.bitmaps, c.brushes, c.regions, c.palettes, c.timers, sample.mostVideos,
                  sample.mostHeap, sample.residentKb);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vellumine-soak SHOW.DAT [--days D] [--size WxH] [--lead-ms MS]\n");
        return 2;
    }
    std::string show = fs::absolute(argv[1]).string();
    double days = 7.0;
    int width = 160, height = 120;
    DWORD leadMs = 120000;  // how long before the wrap the clock starts
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--days"))
            days = std::atof(argv[i + 1]);
        if (!std::strcmp(argv[i], "--size"))
            std::sscanf(argv[i + 1], "%dx%d", &width, &height);
        if (!std::strcmp(argv[i], "--lead-ms"))
            leadMs = static_cast<DWORD>(std::atol(argv[i + 1]));
    }

    std::string work = (fs::temp_directory_path() / "vellumine-soak-XXXXXX").string();
    if (!mkdtemp(work.data()))
        return 1;
    fs::create_directory(work + "/windows");
    fs::create_directory(work + "/tmp");
    fs::create_symlink(show, work + "/windows/Vellumine.DAT");
    setenv("TMPDIR", (work + "/tmp").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setWindowsDirectory(work + "/windows");
    setMessageBoxMode(MessageBoxMode::standardError);
    setCommandLine("vellumine /s");

    const DWORD createTime = 0u - leadMs;
    HeadlessDisplay display;
    display.screenWidth = display.fullScreenWidth = width;
    display.screenHeight = display.fullScreenHeight = height;
    display.startTime = createTime;
    startHeadless(display);
    HWND window = createScreenSaverWindow(width, height);
    if (!window) {
        std::fprintf(stderr, "vellumine-soak: the show did not start\n");
        return 1;
    }

    const long ticks = static_cast<long>(days * 24 * ticksPerHour);
    std::vector<HourSample> hours;
    HourSample hour;
    long slides = 0, wrongSlides = 0, slidesAcrossWrap = 0;
    DWORD lastStart = playbackState.startTick;
    std::int32_t lastTotal =
        playbackState.inDurationMs + playbackState.holdDurationMs + playbackState.outDurationMs;
    std::int32_t lastIndex = playbackState.slideIndex;
    for (long tick = 1; tick <= ticks && IsWindow(window); ++tick) {
        advanceVirtualClock(createTime + tickMs * static_cast<DWORD>(tick));
        pumpMessages();
        if (playbackState.startTick != lastStart) {
            // A slide ends at the first tick after its out phase.
            DWORD expected = tickMs * (static_cast<DWORD>(lastTotal) / tickMs + 1);
            DWORD ran = playbackState.startTick - lastStart;
            if (ran != expected) {
                if (++wrongSlides <= 10)
                    std::fprintf(stderr, "slide %d started at %u ran %u ms, not %u\n", lastIndex, lastStart,
                                 ran, expected);
            }
            if (playbackState.startTick < lastStart)
                ++slidesAcrossWrap;
            ++slides;
            lastStart = playbackState.startTick;
            lastTotal =
                playbackState.inDurationMs + playbackState.holdDurationMs + playbackState.outDurationMs;
            lastIndex = playbackState.slideIndex;
        }
        keepLargest(hour);
        if (tick % ticksPerHour == 0) {
            hour.residentKb = residentKilobytes();
            hours.push_back(hour);
            hour = {};
        }
    }
    bool stillRunning = IsWindow(window);
    if (stillRunning)
        DestroyWindow(window);
    pumpMessages();
    GdiObjectCounts after = gdiObjectCounts();
    bool tempEmpty = fs::is_empty(work + "/tmp");
    fs::remove_all(work);

    // The objects and the heap in use, at their highest in the last hour, are
    // no higher than in the first.
    bool flat = hours.size() < 2 || (sameOrFewer(hours.back(), hours.front()) &&
                                     hours.back().mostHeap <= hours.front().mostHeap + heapSlackBytes);
    bool released = gdiCountChanges(GdiObjectCounts{}, after).empty() && openVideos == 0;
    bool ok = stillRunning && wrongSlides == 0 && slidesAcrossWrap > 0 && flat && released && tempEmpty;
    std::printf(
        "{\"virtualDays\":%.3f,\"ticks\":%ld,\"slides\":%ld,\"wrongSlides\":%ld,\"slidesAcrossWrap\":%ld,",
        days, ticks, slides, wrongSlides, slidesAcrossWrap);
    if (!hours.empty()) {
        std::printf("\"firstHour\":%s,\"secondHour\":%s,\"lastHour\":%s,", countsJson(hours.front()).c_str(),
                    countsJson(hours[hours.size() > 1 ? 1 : 0]).c_str(), countsJson(hours.back()).c_str());
    }
    std::printf("\"flat\":%s,\"releasedAtEnd\":%s,\"temporaryFilesLeft\":%s,\"ok\":%s}\n",
                flat ? "true" : "false", released ? "true" : "false", tempEmpty ? "false" : "true",
                ok ? "true" : "false");
    return ok ? 0 : 1;
}
