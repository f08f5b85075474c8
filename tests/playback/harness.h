// Test harness for the playback engine: a headless screen saver window in
// which no show was loaded, slides made from patterned 8-bit pictures in
// memory, and whole-frame comparison against an expected picture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/host/host.h"
#include "playback/nextsurface.h"
#include "playback/sequencer.h"
#include "playback/state.h"
#include "show/showfile.h"

// A slide with its own picture: colour index (x + 3y) % 200 of a palette in
// which no two neighbours match and nothing is black, so that a block moved
// by one pixel, or a missing row, shows.
struct TestSlide {
    SlideRecord record{};
    std::vector<std::uint8_t> pixels;
    // A show's slides outlive its stop; a test's slide may go first, while
    // the sequencer is still making its surface ahead.
    ~TestSlide() { dropNextSurface(); }
};

std::uint32_t patternColour(int x, int y);

std::unique_ptr<TestSlide> makeSlide(int width, int height, const char* in = "None", double inSeconds = 1.0,
                                     const char* motion = "None", double holdSeconds = 1.0,
                                     const char* out = "None", double outSeconds = 1.0, int placement = 1);
// Links the slides in order, as the loader does.
void linkSlides(const std::vector<TestSlide*>& slides);

// An expected frame, 0x00RRGGBB.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
    // Pastes the slide's pattern for slide columns [left, right) and rows
    // [top, bottom), with the slide's top-left corner at (x0, y0).
    void paste(int x0, int y0, int left, int top, int right, int bottom);
    void black(int left, int top, int right, int bottom);
};

// Empty when the window matches, else where and how many pixels differ and
// the folder where the actual, expected and difference pictures were left.
std::string compareWindow(HWND window, const Picture& expected);
// The pixel of the window, or 0xFFFFFFFF outside it.
std::uint32_t windowPixel(HWND window, int x, int y);

class PlaybackTest : public ::testing::Test {
  public:
    // Runs the timer to time.
    void runTo(DWORD time) { advanceVirtualClock(time); }

  protected:
    // A window of the given client size in which nothing was loaded; the
    // virtual clock stands at time.
    void openWindow(int width, int height, int fullWidth, int fullHeight, DWORD time = 1000);
    // startSlide as the shell calls it, with a display scale.
    int start(TestSlide& slide, double displayScale = 1.0, int startIndex = 0);
    void TearDown() override;

    HWND window = nullptr;
    ShowHeader header{};
    int width = 0;
    int height = 0;
};
