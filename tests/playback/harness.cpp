// The playback test harness.
#include "harness.h"

#include <cstdio>
#include <cstring>

#include "frames.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "show/loader.h"

namespace {

RGBQUAD paletteEntry(int index) {
    return RGBQUAD{static_cast<BYTE>(255 - index), static_cast<BYTE>((index * 5) & 255),
                   static_cast<BYTE>(index), 0};
}

int patternIndex(int x, int y) {
    return (x + 3 * y) % 200;
}

}  // namespace

std::uint32_t patternColour(int x, int y) {
    const RGBQUAD entry = paletteEntry(patternIndex(x, y));
    return static_cast<std::uint32_t>(entry.rgbRed) << 16 | static_cast<std::uint32_t>(entry.rgbGreen) << 8 |
           entry.rgbBlue;
}

std::unique_ptr<TestSlide> makeSlide(int width, int height, const char* in, double inSeconds,
                                     const char* motion, double holdSeconds, const char* out,
                                     double outSeconds, int placement) {
    auto slide = std::make_unique<TestSlide>();
    SlideRecord& r = slide->record;
    r.kind = slideKindPicture;
    std::snprintf(r.inEffectName, sizeof r.inEffectName, "%s", in);
    std::snprintf(r.motionName, sizeof r.motionName, "%s", motion);
    std::snprintf(r.outEffectName, sizeof r.outEffectName, "%s", out);
    r.inSeconds = inSeconds;
    r.holdSeconds = holdSeconds;
    r.outSeconds = outSeconds;
    r.placement = placement;
    r.videoSlot = -1;
    const int stride = (width + 3) & ~3;
    slide->pixels.assign(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        // Bottom-up rows: the last row in memory is the picture's top.
        std::uint8_t* row = slide->pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<std::uint8_t>(patternIndex(x, y));
    }
    r.pictureHeader = BITMAPINFOHEADER{40, width, height, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    for (int i = 0; i < 256; ++i)
        r.colourTable[i] = paletteEntry(i);
    r.pixels = slide->pixels.data();
    r.pixelsSize = static_cast<std::int32_t>(slide->pixels.size());
    return slide;
}

void linkSlides(const std::vector<TestSlide*>& slides) {
    for (std::size_t i = 0; i < slides.size(); ++i) {
        slides[i]->record.next = i + 1 < slides.size() ? &slides[i + 1]->record : nullptr;
    }
}

void Picture::paste(int x0, int y0, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const int wx = x0 + x, wy = y0 + y;
            if (wx >= 0 && wx < width && wy >= 0 && wy < height) {
                pixels[static_cast<std::size_t>(wy) * width + wx] = patternColour(x, y);
            }
        }
    }
}

void Picture::black(int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, width); ++x) {
            pixels[static_cast<std::size_t>(y) * width + x] = 0;
        }
    }
}

std::string compareWindow(HWND window, const Picture& expected) {
    return compareFrames(windowPixels(window),
                         {expected.pixels.data(), expected.width, expected.height, expected.width},
                         VELLUMINE_TEST_OUTPUT_DIR);
}

std::uint32_t windowPixel(HWND window, int x, int y) {
    const FrameView frame = windowPixels(window);
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height)
        return 0xFFFFFFFF;
    return frame.pixels[static_cast<std::size_t>(y) * frame.stride + x] & 0xFFFFFF;
}

void PlaybackTest::openWindow(int w, int h, int fullWidth, int fullHeight, DWORD time) {
    HeadlessDisplay display;
    display.screenWidth = fullWidth;
    display.screenHeight = fullHeight;
    display.fullScreenWidth = fullWidth;
    display.fullScreenHeight = fullHeight;
    display.startTime = time;
    startHeadless(display);
    setMessageBoxMode(MessageBoxMode::standardError);
    clearRecordedMessageBoxes();
    setCommandLine("vellumine /p");
    window = createScreenSaverWindow(w, h);
    ASSERT_NE(window, nullptr);
    width = w;
    height = h;
}

int PlaybackTest::start(TestSlide& slide, double displayScale, int startIndex) {
    return startSlide(&slide.record, window, width, height, displayScale, 50, startIndex, &header);
}

void PlaybackTest::TearDown() {
    if (window)
        DestroyWindow(window);
    window = nullptr;
    pumpMessages();
    playbackState = PlaybackState{};
}
