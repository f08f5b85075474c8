// Per-tick cost of every in-, hold- and out-step on a 1920 x 1080 slide, in a
// 1920 x 1080 and a 3840 x 2160 window, beside a memcpy of the slide's bytes;
// and a whole timer tick at 4K with the frame handed to a presenter; and the
// tick at which a slide starts, its 20-megapixel photo reduced by halftone to
// a 3840 x 2160 screen, beside the memcpy of the 4K frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "harness.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "playback/effects.h"

namespace {

constexpr int slideWidth = 1920, slideHeight = 1080;
constexpr int ticksPerPhase = 40;  // a 2 s phase at 50 ms

struct Stage {
    HWND window = nullptr;
    std::unique_ptr<TestSlide> slide;
    ShowHeader header{};
};

// A headless window of width x height whose full-screen size is its own,
// with the clock at 1000 ms and nothing playing.
HWND fullScreenWindow(int width, int height) {
    playbackState = PlaybackState{};
    HeadlessDisplay display;
    display.screenWidth = display.fullScreenWidth = width;
    display.screenHeight = display.fullScreenHeight = height;
    display.startTime = 1000;
    startHeadless(display);
    setMessageBoxMode(MessageBoxMode::standardError);
    setCommandLine("vellumine /p");
    return createScreenSaverWindow(width, height);
}

// fullScreenWindow with the slide prepared and started, centred.
Stage& stage(int width, int height) {
    static Stage current;
    static int currentWidth = 0;
    if (currentWidth == width && current.window)
        return current;
    if (current.window)
        DestroyWindow(current.window);
    current.window = fullScreenWindow(width, height);
    current.slide = makeSlide(slideWidth, slideHeight, "None", 2.0, "None", 2.0, "None", 2.0, 5);
    startSlide(&current.slide->record, current.window, width, height, 1.0, 50, 0, &current.header);
    currentWidth = width;
    return current;
}

void memcpyOfTheSlide(benchmark::State& state) {
    std::vector<std::uint32_t> from(static_cast<std::size_t>(slideWidth) * slideHeight, 0x123456);
    std::vector<std::uint32_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof from[0]);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// One tick of a phase step; the ticks walk through the whole phase so that
// Pixel In and Pixel Out draw their real share per tick.
void phaseStep(benchmark::State& state, int phase, int code) {
    Stage& s = stage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    int tick = 0;
    for (auto _ : state) {
        if (tick == 0) {
            playbackState.dissolveInCount = 0;
            playbackState.dissolveOutCount = 0;
            playbackState.posX = playbackState.prevX = playbackState.startX;
            playbackState.posY = playbackState.prevY = playbackState.startY;
            playbackState.motionStage = 1;
        }
        ++tick;
        const int elapsed = tick * 50;
        playbackState.prevX = playbackState.posX;
        playbackState.prevY = playbackState.posY;
        if (phase == 0) {
            playbackState.inEffect = code;
            stepInEffect(elapsed, ticksPerPhase * 50);
        } else if (phase == 1) {
            playbackState.motion = code;
            stepMotion(elapsed, ticksPerPhase * 50);
        } else {
            playbackState.outEffect = code;
            stepOutEffect(elapsed, ticksPerPhase * 50);
        }
        if (tick == ticksPerPhase)
            tick = 0;
    }
    benchmark::DoNotOptimize(s.window);
}

// A timer tick as the show runs it, and the presentation of the frame: a copy
// of the whole window as a display would take it.
void wholeTickWithPresentation(benchmark::State& state) {
    Stage& s = stage(3840, 2160);
    std::vector<std::uint32_t> presented(static_cast<std::size_t>(3840) * 2160);
    playbackState.motion = 6;
    DWORD time = virtualClockTime();
    for (auto _ : state) {
        time += 50;
        advanceVirtualClock(time);
        const FrameView frame = windowPixels(s.window);
        for (int y = 0; y < frame.height; ++y) {
            std::memcpy(presented.data() + static_cast<std::size_t>(y) * frame.width,
                        frame.pixels + static_cast<std::size_t>(y) * frame.stride,
                        frame.width * sizeof(std::uint32_t));
        }
        benchmark::ClobberMemory();
    }
}

// A show of two 4K-sized photos at 4K, the ticks 50 ms apart as the show's
// timer gives them, so that the next surface is made ahead between them.
// Argument 0: every phase is empty, so every tick starts a slide. Argument 1:
// each phase lasts 0.25 s with a zoom in, a bounce and a zoom out, so that
// the ticks drawing the slide run beside the making of the next surface. The
// mean is that of every tick; the worst tick and the worst slide-start tick
// are reported beside it.
void slideStartTick(benchmark::State& state) {
    constexpr int width = 3840, height = 2160;
    HWND window = fullScreenWindow(width, height);
    ShowHeader header{};
    header.smoothScaling = 1;
    const bool phases = state.range(0) != 0;
    const auto photo = [phases] {
        const double seconds = phases ? 0.25 : 0.0;
        return makeSlide(6028, 3391, phases ? "Zoom In" : "None", seconds, phases ? "Bounce" : "None", seconds,
                         phases ? "Zoom Out" : "None", seconds, 5);
    };
    auto first = photo(), second = photo();
    linkSlides({first.get(), second.get()});
    startSlide(&first->record, window, width, height, 1.0, 50, 0, &header);
    DWORD time = virtualClockTime();
    double worst = 0, worstStart = 0;
    auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        time += 50;
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(50));
        begin = std::chrono::steady_clock::now();
        const int started = playbackState.slidesStarted;
        advanceVirtualClock(time);
        const double tick = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        state.SetIterationTime(tick);
        worst = std::max(worst, tick);
        if (playbackState.slidesStarted != started)
            worstStart = std::max(worstStart, tick);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["start_worst_ms"] = worstStart * 1000;
    state.counters["slides"] = playbackState.slidesStarted;
    stopShow();
    DestroyWindow(window);
    playbackState = PlaybackState{};
}

void memcpyOf4kFrame(benchmark::State& state) {
    std::vector<std::uint32_t> from(static_cast<std::size_t>(3840) * 2160, 0x123456), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof from[0]);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

void registerSteps() {
    const struct {
        const char* prefix;
        int phase;
        std::size_t count;
    } phases[] = {{"in", 0, inTransitions().size()},
                  {"hold", 1, motionPaths().size()},
                  {"out", 2, outTransitions().size()}};
    for (const auto& p : phases) {
        for (std::size_t i = 0; i < p.count; ++i) {
            const int code = static_cast<int>(i + 1);
            const std::string_view name = p.phase == 0   ? inTransition(code)->name
                                          : p.phase == 1 ? motionPath(code)->name
                                                         : outTransition(code)->name;
            const std::string label = std::string(p.prefix) + "/" + std::string(name);
            benchmark::RegisterBenchmark(
                label.c_str(), [p, code](benchmark::State& state) { phaseStep(state, p.phase, code); })
                ->Args({1920, 1080})
                ->Args({3840, 2160})
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

BENCHMARK(memcpyOfTheSlide)->Unit(benchmark::kMillisecond);
BENCHMARK(wholeTickWithPresentation)->Unit(benchmark::kMillisecond);
BENCHMARK(memcpyOf4kFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(slideStartTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

int main(int argc, char** argv) {
    registerSteps();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
