// Speed of the software GDI beside memcpy of the same bytes, in one run:
// BitBlt, StretchBlt in COLORONCOLOR and HALFTONE, and FillRect over a
// 1920 x 1080 and a 3840 x 2160 area. The stretches reduce a source a third
// larger on each side; HalftonePhoto reduces a 20-megapixel photo to the screen.
// HalftoneReduction reduces a 6028 x 3391 photo to 1920 x 1080 and 3840 x 2160,
// on every core and on one, beside libswscale's area scaler (one thread) doing
// the same reduction.
#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "platform/linux/gdi/pixels.h"
#include "platform/linux/host/host.h"

namespace {

// Two memory contexts with a bitmap selected in each, built before a timing loop so that creating
// and filling them is not measured.
struct Surfaces {
    HDC source, target;
    HBITMAP sourceBitmap, targetBitmap;
    // What SelectObject displaced, kept so that the destructor can take the bitmaps out of their
    // contexts before deleting them.
    HGDIOBJ sourcePrevious, targetPrevious;
    Surfaces(int sourceWidth, int sourceHeight, int width, int height) {
        source = CreateCompatibleDC(nullptr);
        target = CreateCompatibleDC(nullptr);
        sourceBitmap = CreateCompatibleBitmap(source, sourceWidth, sourceHeight);
        targetBitmap = CreateCompatibleBitmap(target, width, height);
        sourcePrevious = SelectObject(source, sourceBitmap);
        targetPrevious = SelectObject(target, targetBitmap);
        const FrameView view = memoryDcPixels(source);
        auto* pixels = const_cast<std::uint32_t*>(view.pixels);
        // The unsigned product wraps modulo 2^32 and the mask clears the top byte, so neighbouring
        // pixels differ: i = 1 gives 0x9E3779B1, stored as 0x3779B1.
        for (int i = 0; i < view.width * view.height; ++i)
            pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    }
    ~Surfaces() {
        SelectObject(source, sourcePrevious);
        SelectObject(target, targetPrevious);
        DeleteObject(sourceBitmap);
        DeleteObject(targetBitmap);
        DeleteDC(source);
        DeleteDC(target);
    }
};

// Turns pixels into a rate at 4 bytes each. The cast comes first so that the whole product is
// worked out in 64 bits; one 1920 x 1080 pass counts 8,294,400 bytes.
void setBytes(benchmark::State& state, int width, int height) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * width * height * 4);
}

void Memcpy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // Both vectors are written here, so their memory has been touched before the clock starts.
    std::vector<std::uint32_t> from(static_cast<std::size_t>(width) * height, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        // Together with ClobberMemory this makes the copied bytes count as used; otherwise the
        // compiler could drop the copy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, width, height);
}

// Each copy comes from the other of two source columns, so that every one
// writes the whole block (the same copy again would change nothing).
void BitBltCopy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // The extra source column keeps a read from column 1 inside the bitmap.
    Surfaces s(width + 1, height, width, height);
    int column = 0;
    for (auto _ : state) {
        BitBlt(s.target, 0, 0, width, height, s.source, column, 0, SRCCOPY);
        column ^= 1;
    }
    setBytes(state, width, height);
}

void FillRectArea(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Surfaces s(1, 1, width, height);
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    const RECT area{0, 0, width, height};
    for (auto _ : state)
        FillRect(s.target, &area, brush);
    DeleteObject(brush);
    setBytes(state, width, height);
}

// Shared by the two stretch modes. The rate counts target bytes, while reduce and HalftonePhoto
// count source bytes.
void stretch(benchmark::State& state, int mode) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    // Both sizes divide exactly: 1920 x 1080 reads 2560 x 1440, and 3840 x 2160 reads 5120 x 2880.
    Surfaces s(width * 4 / 3, height * 4 / 3, width, height);
    SetStretchBltMode(s.target, mode);
    for (auto _ : state)
        StretchBlt(s.target, 0, 0, width, height, s.source, 0, 0, width * 4 / 3, height * 4 / 3, SRCCOPY);
    setBytes(state, width, height);
}

// A 20-megapixel photo (5472 x 3648) reduced to fit a 1920 x 1080 screen.
void HalftonePhoto(benchmark::State& state) {
    // The photo is 3:2, so a height of 1080 gives a width of 1620.
    Surfaces s(5472, 3648, 1620, 1080);
    SetStretchBltMode(s.target, HALFTONE);
    for (auto _ : state)
        StretchBlt(s.target, 0, 0, 1620, 1080, s.source, 0, 0, 5472, 3648, SRCCOPY);
    setBytes(state, 5472, 3648);
}
BENCHMARK(HalftonePhoto)->Unit(benchmark::kMillisecond);

constexpr int photoWidth = 6028, photoHeight = 3391;

// The thread count is set outside the timing loop and outlives the call, so 0 is put back for the
// benchmarks that run afterwards.
void reduce(benchmark::State& state, int threads) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Surfaces s(photoWidth, photoHeight, width, height);
    SetStretchBltMode(s.target, HALFTONE);
    platform::setPixelThreads(threads);
    for (auto _ : state)
        StretchBlt(s.target, 0, 0, width, height, s.source, 0, 0, photoWidth, photoHeight, SRCCOPY);
    platform::setPixelThreads(0);
    setBytes(state, photoWidth, photoHeight);
}

void HalftoneReduction(benchmark::State& state) {
    reduce(state, 0);
}

void HalftoneReductionOneThread(benchmark::State& state) {
    reduce(state, 1);
}

void SwscaleArea(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::vector<std::uint32_t> from(static_cast<std::size_t>(photoWidth) * photoHeight);
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    std::vector<std::uint32_t> to(static_cast<std::size_t>(width) * height);
    // BGR0 is blue, green, red and an unused byte in memory, which a little-endian machine reads
    // as 0x00RRGGBB. The context is built once, outside the timing.
    SwsContext* context = sws_getContext(photoWidth, photoHeight, AV_PIX_FMT_BGR0, width, height,
                                         AV_PIX_FMT_BGR0, SWS_AREA, nullptr, nullptr, nullptr);
    const std::uint8_t* sourcePlanes[1] = {reinterpret_cast<const std::uint8_t*>(from.data())};
    const int sourceStrides[1] = {photoWidth * 4};
    std::uint8_t* targetPlanes[1] = {reinterpret_cast<std::uint8_t*>(to.data())};
    const int targetStrides[1] = {width * 4};
    for (auto _ : state) {
        // The slice starts at row 0 and spans the full photo height, so one call does the whole
        // reduction.
        sws_scale(context, sourcePlanes, sourceStrides, 0, photoHeight, targetPlanes, targetStrides);
        benchmark::DoNotOptimize(to.data());
    }
    sws_freeContext(context);
    setBytes(state, photoWidth, photoHeight);
}

// The Args pair arrives as range(0) and range(1). Wall time is used because the processor time of
// the calling thread would leave out work done on other threads.
#define SCREENS ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(SwscaleArea) SCREENS;
BENCHMARK(HalftoneReduction) SCREENS;
BENCHMARK(HalftoneReductionOneThread) SCREENS;

void StretchBltNearest(benchmark::State& state) {
    stretch(state, COLORONCOLOR);
}
void StretchBltHalftone(benchmark::State& state) {
    stretch(state, HALFTONE);
}

#define AREAS ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)
BENCHMARK(Memcpy) AREAS;
BENCHMARK(BitBltCopy) AREAS;
BENCHMARK(FillRectArea) AREAS;
BENCHMARK(StretchBltNearest) AREAS;
BENCHMARK(StretchBltHalftone) AREAS;

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
