// Smooth playback at 60 frames a second on an 800 x 600 window with a
// 400 x 300 slide: the frame clock, positions as functions of elapsed time,
// the step-a-tick paths between their classic steps, and the phase
// boundaries at the moments classic has them.
#include <cmath>
#include <cstdint>
#include <vector>

#include "harness.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/display/display.h"
#include "playback/players.h"

namespace {

constexpr int windowWidth = 800, windowHeight = 600, slideWidth = 400, slideHeight = 300;
constexpr int rate = 60;

// Frame i of a clock started at 1000.
DWORD frameTime(int i) {
    return 1000 + static_cast<DWORD>(i * 1000 / rate);
}

TEST(FrameClockTest, DelaysLeadToTheNextTruncatedFrameTime) {
    const struct {
        DWORD start, now;
        std::int32_t rate;
        UINT delay;
    } cases[] = {
        {1000, 1000, 60, 16},  // frame 1 at 1016
        {1000, 1016, 60, 17},  // frame 2 at 1033
        {1000, 1033, 60, 17},  // frame 3 at 1050
        {1000, 1050, 60, 16},
        {1000, 1040, 60, 10},  // late: the next frame, not a full period
        {1000, 1000, 20, 50},  // classic's rate
        {1000, 1000, 144, 6},
        {0xFFFFFFF0u, 0x10, 144, 2},  // the counter wraps: frame 5 of 144 at 34 ms
        {1000, 1000, 0, 1000},        // a rate of 0 is taken as 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << " " << c.now << " @" << c.rate);
        EXPECT_EQ(delayToNextFrame(c.start, c.now, c.rate), c.delay);
    }
}

class SmoothTest : public PlaybackTest {
  protected:
    void startSlide(const char* in, double inSeconds, const char* motion, double holdSeconds, const char* out,
                    int placement, PlaybackStyle style = PlaybackStyle::smooth) {
        openWindow(windowWidth, windowHeight, 1024, 768);
        usePlaybackStyle(style, style == PlaybackStyle::smooth ? rate : 0);
        slide = makeSlide(slideWidth, slideHeight, in, inSeconds, motion, holdSeconds, out, 1.0, placement);
        ASSERT_EQ(start(*slide), 1);
    }
    std::string frameAt(int x, int y) {
        Picture expected(windowWidth, windowHeight);
        expected.paste(x, y, 0, 0, slideWidth, slideHeight);
        return compareWindow(window, expected);
    }
    std::unique_ptr<TestSlide> slide;
};

int trunc(double v) {
    return static_cast<int>(v);
}

// The position as drawn: whole pixels and the fraction beyond.
double drawnX() {
    return playbackState.posX + playbackState.subX;
}
double drawnY() {
    return playbackState.posY + playbackState.subY;
}

// Without an in phase, frame i is the hold phase's e = frameTime(i) - 1000;
// c = e / 5000. The classic formulas before their truncation, written out
// here: classic's position is the whole part of smooth's.
TEST_F(SmoothTest, FormulaPathsAreTheirPhaseFunctionAtEveryFrame) {
    const struct {
        const char* motion;
        int placement;
        double (*x)(double c);
        double (*y)(double c);
    } cases[] = {
        {"To Right", 4, [](double c) { return 400 * c; }, [](double) { return 150.0; }},
        {"To Left", 3, [](double c) { return (1 - c) * 400; }, [](double) { return 0.0; }},
        {"To Bottom", 2, [](double) { return 200.0; }, [](double c) { return 300 * c; }},
        {"To Top", 8, [](double) { return 200.0; }, [](double c) { return (1 - c) * 300; }},
        {"Diagonal Down Left To Right", 1, [](double c) { return 400 * c; }, [](double c) { return 300 * c; }},
        {"Diagonal Up Right To Left", 9, [](double c) { return 400 - 400 * c; },
         [](double c) { return 300 - 300 * c; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.motion);
        startSlide("None", 0.0, c.motion, 5.0, "None", c.placement);
        for (int i : {1, 2, 3, 7, 59, 60, 61, 150, 299, 300}) {
            runTo(frameTime(i));
            const double fraction = (frameTime(i) - 1000) / 5000.0;
            ASSERT_NEAR(drawnX(), c.x(fraction), 1e-9) << "frame " << i;
            ASSERT_NEAR(drawnY(), c.y(fraction), 1e-9) << "frame " << i;
            ASSERT_EQ(playbackState.posX, trunc(c.x(fraction))) << "frame " << i;
            ASSERT_EQ(playbackState.posY, trunc(c.y(fraction))) << "frame " << i;
        }
        EXPECT_EQ(frameAt(playbackState.posX, playbackState.posY), "");
        TearDown();
    }
}

TEST_F(SmoothTest, StepPathsPassThroughTheirClassicPositionsAndMoveBetween) {
    for (const char* motion : {"Bounce", "Diamond", "Square"}) {
        SCOPED_TRACE(motion);
        // The classic run's position at each tick: with no in phase, hold
        // tick k (elapsed 50k) holds step k.
        startSlide("None", 0.0, motion, 30.0, "None", 9, PlaybackStyle::classic);
        std::vector<std::pair<int, int>> steps{{playbackState.posX, playbackState.posY}};
        for (int k = 1; k <= 250; ++k) {
            runTo(1000 + 50 * static_cast<DWORD>(k));
            steps.emplace_back(playbackState.posX, playbackState.posY);
        }
        TearDown();

        startSlide("None", 0.0, motion, 30.0, "None", 9);
        int moved = 0;
        for (int i = 1; i <= 700; ++i) {
            const std::pair<double, double> before{drawnX(), drawnY()};
            runTo(frameTime(i));
            const int e = static_cast<int>(frameTime(i) - 1000);
            const std::size_t n = static_cast<std::size_t>(e / 50);
            const double f = (e % 50) / 50.0;
            const auto& [x0, y0] = steps[n];
            const auto& [x1, y1] = steps[n + 1];
            ASSERT_NEAR(drawnX(), x0 + (x1 - x0) * f, 1e-9) << "frame " << i;
            ASSERT_NEAR(drawnY(), y0 + (y1 - y0) * f, 1e-9) << "frame " << i;
            if (e % 50 == 0) {
                ASSERT_EQ(drawnX(), x0) << "classic tick " << n;
                ASSERT_EQ(drawnY(), y0) << "classic tick " << n;
            }
            moved += before != std::pair<double, double>{drawnX(), drawnY()};
        }
        // Two pixels a classic tick, three frames a tick: every frame moves
        // but the ticks where a stage turns.
        EXPECT_GT(moved, 680);
        TearDown();
    }
}

// Each channel (over * a + under * (255 - a) + 127) / 255.
std::uint32_t mix(std::uint32_t over, std::uint32_t under, unsigned alpha) {
    std::uint32_t out = 0;
    for (int shift : {0, 8, 16})
        out |= (((over >> shift & 255) * alpha + (under >> shift & 255) * (255 - alpha) + 127) / 255) << shift;
    return out;
}

// A slide at a fraction of a pixel: resampled across (each column (1 - fx)
// of its own pixel and fx of the one to its left), then down; the first
// column and row whole, one more column and row than the slide's.
TEST_F(SmoothTest, FractionalPositionsAreDrawnResampled) {
    startSlide("None", 0.0, "Diagonal Down Left To Right", 5.0, "None", 1);
    runTo(frameTime(7));
    const double x = drawnX(), y = drawnY();
    ASSERT_GT(x - playbackState.posX, 0.1);
    ASSERT_GT(y - playbackState.posY, 0.1);
    const unsigned ax = static_cast<unsigned>(255 * (x - playbackState.posX) + 0.5);
    const unsigned ay = static_cast<unsigned>(255 * (y - playbackState.posY) + 0.5);
    const auto slide = [](int i, int j) {
        return i >= 0 && i < slideWidth && j >= 0 && j < slideHeight ? patternColour(i, j) : 0u;
    };
    const auto across = [&](int i, int j) {
        if (j >= slideHeight)
            return 0u;
        return i == 0 ? slide(0, j) : mix(slide(i - 1, j), slide(i, j), ax);
    };
    Picture expected(windowWidth, windowHeight);
    for (int j = 0; j <= slideHeight; ++j)
        for (int i = 0; i <= slideWidth; ++i) {
            const std::uint32_t pixel = j == 0 ? across(i, 0) : mix(across(i, j - 1), across(i, j), ay);
            expected.pixels[static_cast<std::size_t>(playbackState.posY + j) * windowWidth + playbackState.posX +
                            i] = pixel;
        }
    EXPECT_EQ(compareWindow(window, expected), "");
    // At the path's end the fraction is gone and so are the extra column and row.
    runTo(frameTime(300));
    EXPECT_EQ(frameAt(400, 300), "");
}

// A mark painted over the slide behind the player's back shows whether a
// frame drew the slide again.
TEST_F(SmoothTest, APictureHeldStillIsDrawnOnceNotEveryFrame) {
    for (const char* motion : {"None", "To Right"}) {
        SCOPED_TRACE(motion);
        startSlide("None", 0.0, motion, 5.0, "None", 4);
        runTo(frameTime(2));
        HDC dc = GetDC(window);
        const RECT mark{50, 200, 51, 201};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &mark, white);
        DeleteObject(white);
        ReleaseDC(window, dc);
        for (int i = 3; i <= 60; ++i)
            runTo(frameTime(i));
        const bool still = std::string(motion) == "None";
        EXPECT_EQ(windowPixel(window, 50, 200) == 0xFFFFFF, still);
        if (still) {
            EXPECT_EQ(windowPixel(window, 51, 200), patternColour(51, 50));
        }
        TearDown();
    }
}

// A hold with nothing to draw waits for its end without frames between, and
// the out phase and the next slide still begin at the frames they would.
TEST_F(SmoothTest, AStillHoldRestsUntilItsEnd) {
    startSlide("None", 1.0, "None", 1.0, "Left Horizontal Wipe Out", 4);
    slide->record.next = nullptr;
    runTo(frameTime(62));  // into the hold
    HDC dc = GetDC(window);
    const RECT mark{0, 150, 1, 151};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &mark, white);
    DeleteObject(white);
    ReleaseDC(window, dc);
    runTo(frameTime(120));  // e = 2000: the hold's last moment
    EXPECT_EQ(windowPixel(window, 0, 150), 0xFFFFFFu);
    runTo(frameTime(121));  // the out phase's first frame: column 6 gone
    EXPECT_EQ(windowPixel(window, 5, 150), 0u);
    EXPECT_EQ(windowPixel(window, 6, 150), patternColour(6, 0));
    runTo(frameTime(181));
    EXPECT_EQ(playbackState.slidesStarted, 2);
    EXPECT_EQ(playbackState.startTick, frameTime(181));
}

// In 1 s, hold 1 s, out 1 s: the in phase runs while elapsed <= 1000, the
// hold while <= 2000, the out while <= 3000, and the next slide starts at the
// first frame after, as in classic, whose ticks are a subset of the frames'
// moments here.
TEST_F(SmoothTest, PhasesBeginAndEndWhereClassicsDo) {
    for (PlaybackStyle style : {PlaybackStyle::classic, PlaybackStyle::smooth}) {
        SCOPED_TRACE(style == PlaybackStyle::smooth ? "smooth" : "classic");
        startSlide("Left Horizontal Wipe In", 1.0, "To Right", 1.0, "Left Horizontal Wipe Out", 4, style);
        slide->record.next = nullptr;
        const int period = style == PlaybackStyle::smooth ? 0 : 50;
        const auto tickAt = [&](int i) { return period ? 1000 + static_cast<DWORD>(i * period) : frameTime(i); };
        for (int i = 1; tickAt(i) <= 4100; ++i) {
            runTo(tickAt(i));
            const int e = static_cast<int>(tickAt(i) - 1000);
            if (e <= 1000) {
                // The wipe's columns so far, the slide unmoved.
                ASSERT_EQ(playbackState.posX, 0) << e;
                const int shown = trunc(e / 1000.0 * slideWidth);
                if (shown > 0) {
                    ASSERT_EQ(windowPixel(window, shown - 1, 150), patternColour(shown - 1, 0)) << e;
                }
                ASSERT_EQ(windowPixel(window, shown, 150), 0u) << e;
            } else if (e <= 2000) {
                ASSERT_EQ(playbackState.posX, trunc(400 * ((e - 1000) / 1000.0))) << e;
                ASSERT_EQ(playbackState.slidesStarted, 1) << e;
            } else if (e <= 3000) {
                ASSERT_EQ(playbackState.posX, 400) << e;
                const int gone = trunc((e - 2000) / 1000.0 * slideWidth);
                if (gone > 0) {
                    ASSERT_EQ(windowPixel(window, 400 + gone - 1, 150), 0u) << e;
                }
                if (gone < slideWidth) {
                    ASSERT_EQ(windowPixel(window, 400 + gone, 150), patternColour(gone, 0)) << e;
                }
                ASSERT_EQ(playbackState.slidesStarted, 1) << e;
            } else {
                ASSERT_EQ(playbackState.slidesStarted, 2) << e;
                // The next slide (the same one again) started at the first tick after 3000.
                const DWORD first = period ? 4050 : frameTime(181);
                ASSERT_EQ(playbackState.startTick, first) << e;
                break;
            }
        }
        TearDown();
    }
}

TEST(FrameClockTest, AtTheDisplaysBlanksTicksComeAnEighthOfAPeriodAfterOne) {
    const struct {
        DWORD now, after;
        double blank, period;
        UINT delay;
    } cases[] = {
        {1000, 1000, 1003.5, 16.667, 6},   // the tick at 1005.58
        {1006, 1006, 1003.5, 16.667, 17},  // then 1022.25
        {1000, 1000, 503.5, 16.667, 6},    // a blank long before tells the same phase
        {1000, 1000, 1503.5, 16.667, 6},   // and one to come
        {1000, 2000, 1003.5, 16.667, 1006},  // after a still hold's end at 2000: 2005.58
        {1000, 1000, 998.0, 16.0, 16},     // a tick at now itself is not the next
        {1000, 1000, 1000.0, 6.944, 1},    // 144 Hz: at 1000.87
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.now << " after " << c.after << " blank " << c.blank << " / "
                                          << c.period);
        EXPECT_EQ(delayToBlankTick(c.now, c.after, c.blank, c.period), c.delay);
    }
}

// A display driver that tells blanks on the virtual clock, every periodUs
// from firstUs; or none (the clock paces the frames).
struct Blanks {
    bool told = false;
    std::uint64_t firstUs = 0, periodUs = 0;
};
Blanks blanks;

bool blankTiming(void*, std::uint64_t& latestUs, std::uint64_t& periodUs) {
    if (!blanks.told)
        return false;
    const std::uint64_t now = static_cast<std::uint64_t>(GetTickCount()) * 1000;
    latestUs = now < blanks.firstUs ? blanks.firstUs
                                    : blanks.firstUs + (now - blanks.firstUs) / blanks.periodUs * blanks.periodUs;
    periodUs = blanks.periodUs;
    return true;
}

const platform::DisplayDriver blankingDriver{nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, blankTiming};

// The moments at which smooth ticks came up to end: where the position drawn
// changed ("To Right" moves on every tick).
std::vector<DWORD> tickTimes(PlaybackTest& test, DWORD end) {
    std::vector<DWORD> times;
    double drawn = drawnX();
    for (DWORD t = GetTickCount() + 1; t <= end; ++t) {
        test.runTo(t);
        if (drawnX() != drawn)
            times.push_back(t);
        drawn = drawnX();
    }
    return times;
}

// With the display's blanks the ticks follow them, an eighth of a period
// after each (the first no sooner than the timers' 10 ms), and the slide's
// positions are still the phase function's at each tick; without blanks, or
// with a period no display has, the frame clock paces them.
TEST_F(SmoothTest, TicksFollowTheDisplaysBlanksWhereItTellsThem) {
    const struct {
        const char* what;
        Blanks told;
        std::vector<DWORD> ticks;
    } cases[] = {
        {"60 Hz, a blank at 1003.5 ms", {true, 1003500, 16667}, {1010, 1023, 1039, 1056, 1073, 1089}},
        {"50 Hz, a blank at 1005 ms", {true, 1005000, 20000}, {1010, 1028, 1048, 1068, 1088}},
        {"no blanks", {}, {1016, 1033, 1050, 1066, 1083}},
        {"a period of 0.5 ms", {true, 1000000, 500}, {1016, 1033, 1050, 1066, 1083}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openWindow(windowWidth, windowHeight, 1024, 768);
        usePlaybackStyle(PlaybackStyle::smooth, rate);
        const platform::ActiveDisplay headless = platform::currentDisplay();
        blanks = c.told;
        platform::useDisplay({&blankingDriver, nullptr});
        slide = makeSlide(slideWidth, slideHeight, "None", 0.0, "To Right", 5.0, "None", 1.0, 1);
        ASSERT_EQ(start(*slide), 1);
        const std::vector<DWORD> ticks = tickTimes(*this, 1095);
        platform::useDisplay(headless);
        EXPECT_EQ(ticks, c.ticks);
        // 400 px in 5 s.
        ASSERT_FALSE(ticks.empty());
        EXPECT_DOUBLE_EQ(drawnX(), 400 * (ticks.back() - 1000) / 5000.0);
        TearDown();
    }
    blanks = {};
}

// Every monitor on its own (players.h): each window's player moves on every
// frame, between classic's 50 ms ticks too, and is at the phase function's
// position at each frame.
TEST_F(SmoothTest, EachMonitorsPlayerPlaysSmooth) {
    openWindow(windowWidth, windowHeight, 1024, 768);
    usePlaybackStyle(PlaybackStyle::smooth, rate);
    HWND other = createScreenSaverWindow(windowWidth, windowHeight);
    ASSERT_NE(other, nullptr);
    slide = makeSlide(slideWidth, slideHeight, "None", 0.0, "To Right", 5.0, "None", 1.0, 1);
    ASSERT_TRUE(startPlayer(&slide->record, window, windowWidth, windowHeight, 1.0, 50, 0, &header, true));
    ASSERT_TRUE(startPlayer(&slide->record, other, windowWidth, windowHeight, 1.0, 50, 0, &header, false));
    runTo(frameTime(4));  // e = 66: x = 5.28
    const std::uint32_t before[2] = {windowPixel(window, 20, 20), windowPixel(other, 20, 20)};
    runTo(frameTime(5));  // e = 83: x = 6.64, before classic's next tick at 1100
    EXPECT_NE(windowPixel(window, 20, 20), before[0]);
    EXPECT_NE(windowPixel(other, 20, 20), before[1]);
    runTo(frameTime(6));  // e = 100: x = 8, whole
    Picture expected(windowWidth, windowHeight);
    expected.paste(8, 0, 0, 0, slideWidth, slideHeight);
    EXPECT_EQ(compareWindow(window, expected), "");
    EXPECT_EQ(compareWindow(other, expected), "");
    EXPECT_EQ(stopPlayer(other), 1);
    EXPECT_EQ(stopPlayer(window), 0);
    DestroyWindow(other);
}

}  // namespace

namespace {

// Slide A (400 x 300 at the top left) plays 0.2 s and ends; slide B
// (300 x 200 at the bottom right) comes in by Cross Fade over 1 s.
class FadeTest : public PlaybackTest {
  protected:
    void startShow(PlaybackStyle style, const char* outOfB = "None") {
        openWindow(windowWidth, windowHeight, 1024, 768);
        usePlaybackStyle(style, style == PlaybackStyle::smooth ? rate : 0);
        a = makeSlide(400, 300, "None", 0.0, "None", 0.1, "None", 0.1, 1);
        b = makeSlide(300, 200, "Cross Fade", 1.0, "None", 0.5, outOfB, 1.0, 9);
        linkSlides({a.get(), b.get()});
        ASSERT_EQ(start(*a), 1);
    }
    // Runs to the first tick of slide B.
    void runToSlideB(DWORD step) {
        for (DWORD t = 1000 + step; playbackState.slidesStarted < 2; t += step)
            runTo(t);
    }
    static Picture slideA() {
        Picture p(windowWidth, windowHeight);
        p.paste(0, 0, 0, 0, 400, 300);
        return p;
    }
    static Picture slideB() {
        Picture p(windowWidth, windowHeight);
        p.paste(500, 400, 0, 0, 300, 200);
        return p;
    }
    // The n-th frame after time, on the clock of frameTime.
    static DWORD frameAfter(DWORD time, int n) {
        int k = 0;
        while (frameTime(k) <= time)
            ++k;
        return frameTime(k + n - 1);
    }
    std::unique_ptr<TestSlide> a, b;
};

// Each channel rounded to nearest: (new * a + old * (255 - a) + 127) / 255.
Picture blend(const Picture& over, const Picture& under, unsigned alpha) {
    Picture out(over.width, over.height);
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        std::uint32_t pixel = 0;
        for (int shift : {0, 8, 16}) {
            const unsigned n = over.pixels[i] >> shift & 255, o = under.pixels[i] >> shift & 255;
            pixel |= ((n * alpha + o * (255 - alpha) + 127) / 255) << shift;
        }
        out.pixels[i] = pixel;
    }
    return out;
}

TEST_F(FadeTest, CrossFadeBlendsTheLastFrameIntoTheNewSlide) {
    startShow(PlaybackStyle::smooth);
    runToSlideB(1);
    const DWORD start = playbackState.startTick;
    // The window still shows slide A until B's first step: no black between.
    EXPECT_EQ(compareWindow(window, slideA()), "");
    for (int n : {1, 15, 30, 44, 60}) {
        const DWORD e = frameAfter(start, n) - start;
        SCOPED_TRACE(e);
        runTo(start + e);
        const unsigned alpha = static_cast<unsigned>(255 * (e / 1000.0));
        EXPECT_EQ(compareWindow(window, blend(slideB(), slideA(), alpha)), "");
    }
    // The hold begins with exactly slide B on black, the kept frames given back.
    runTo(frameAfter(start, 61));
    EXPECT_EQ(compareWindow(window, slideB()), "");
    EXPECT_EQ(playbackState.fadeFromDC, nullptr);
    EXPECT_EQ(playbackState.fadeToDC, nullptr);
}

TEST_F(FadeTest, FadeOutGoesToBlack) {
    startShow(PlaybackStyle::smooth, "Fade Out");
    runToSlideB(1);
    const DWORD outStart = playbackState.startTick + 1500;
    const Picture black(windowWidth, windowHeight);
    for (int n : {1, 18, 30, 59}) {
        const DWORD e = frameAfter(outStart, n) - outStart;
        SCOPED_TRACE(e);
        runTo(outStart + e);
        const unsigned alpha = 255 - static_cast<unsigned>(255 * (e / 1000.0));
        EXPECT_EQ(compareWindow(window, blend(slideB(), black, alpha)), "");
    }
}

TEST_F(FadeTest, ClassicPlaysTheFadesAsNone) {
    startShow(PlaybackStyle::classic, "Fade Out");
    runToSlideB(50);
    const DWORD start = playbackState.startTick;
    for (DWORD e : {50u, 500u, 1000u, 1500u, 2000u, 2500u}) {
        SCOPED_TRACE(e);
        runTo(start + e);
        EXPECT_EQ(compareWindow(window, slideB()), "");
    }
}

}  // namespace
