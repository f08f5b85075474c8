// The slide surface: fit factor, on-screen size, placement, stretch mode and
// the release of everything the surface made, and the surface made ahead.
#include "frames.h"
#include "harness.h"
#include "leaks.h"
#include "playback/surface.h"

namespace {

using SurfaceTest = PlaybackTest;

// The fit is taken against the full size passed to openWindow, here 1024 x 740, and not against
// the 1100 x 800 window. The factor is capped at 1, multiplied by the display scale, and each side
// is then truncated on its own: 2048 x 600 gives a factor of 0.5 from its width and so 1024 x 300.
TEST_F(SurfaceTest, SizeIsFitFactorTimesDisplayScaleTruncated) {
    const struct {
        int pictureWidth, pictureHeight, fullWidth, fullHeight;
        double displayScale;
        int slideWidth, slideHeight;
    } cases[] = {
        {640, 480, 1024, 740, 1.0, 640, 480},
        {640, 480, 1024, 740, 1.025, 656, 491},   // 1.025 * 480 lies just below 492
        {2048, 1110, 1024, 740, 1.0, 1024, 555},  // both exceed: the smaller factor, 0.5
        {2048, 600, 1024, 740, 1.0, 1024, 300},   // only the width exceeds
        {500, 1480, 1024, 740, 1.0, 250, 740},    // only the height exceeds
        {100, 10, 1024, 740, 0.9999, 99, 9},      // 99.99 truncates to 99
        {1024, 740, 1024, 740, 1.0, 1024, 740},   // exactly the screen: kept
        {320, 240, 1024, 740, 0.25, 80, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pictureWidth << "x" << c.pictureHeight << " scale " << c.displayScale);
        openWindow(1100, 800, c.fullWidth, c.fullHeight);
        auto slide = makeSlide(c.pictureWidth, c.pictureHeight);
        ASSERT_EQ(start(*slide, c.displayScale), 1);
        EXPECT_EQ(playbackState.slideWidth, c.slideWidth);
        EXPECT_EQ(playbackState.slideHeight, c.slideHeight);
        // The size is read back from the bitmap in the surface's DC too, so that the recorded
        // slide size and the real surface cannot drift apart.
        const FrameView surface = memoryDcPixels(playbackState.surfaceDC);
        EXPECT_EQ(surface.width, c.slideWidth);
        EXPECT_EQ(surface.height, c.slideHeight);
        // Each case opens its own window, so the fixture is torn down by hand. The framework calls
        // TearDown once more after the body, so it has to bear a second call.
        TearDown();
    }
}

TEST_F(SurfaceTest, SurfaceHoldsThePictureTopRowFirst) {
    openWindow(200, 100, 1024, 768);
    auto slide = makeSlide(37, 23);
    ASSERT_EQ(start(*slide), 1);
    const FrameView surface = memoryDcPixels(playbackState.surfaceDC);
    // Checked before the loops, because x runs to a fixed 37 inside each row.
    ASSERT_EQ(surface.width, 37);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            // Rows are stride pixels apart, and the mask leaves the unused top byte out of the
            // comparison.
            ASSERT_EQ(surface.pixels[y * surface.stride + x] & 0xFFFFFF, patternColour(x, y))
                << x << "," << y;
        }
    }
}

// Placements 1 to 9 run row by row from the top left; 0 and 12 lie outside that range and centre
// the slide as 5 does. A 415 wide slide leaves 385 of the 800 pixels, and half of that, 192.5,
// becomes 192. An 805 wide one leaves -5, and its half, -2.5, becomes -2 and not -3. Square and
// Diamond ignore the placement and start at the top centre, while Bounce keeps it.
TEST_F(SurfaceTest, PlacementTableWithHalvesTowardZero) {
    const struct {
        int slideWidth, placement;
        const char* motion;
        int startX, startY;
    } cases[] = {
        {415, 1, "None", 0, 0},       {415, 2, "None", 192, 0},    {415, 3, "None", 385, 0},
        {415, 4, "None", 0, 150},     {415, 5, "None", 192, 150},  {415, 6, "None", 385, 150},
        {415, 7, "None", 0, 300},     {415, 8, "None", 192, 300},  {415, 9, "None", 385, 300},
        {415, 0, "None", 192, 150},   {415, 12, "None", 192, 150}, {805, 5, "None", -2, 150},
        {805, 3, "None", -5, 0},      {415, 9, "Square", 192, 0},  {415, 7, "Diamond", 192, 0},
        {415, 9, "Bounce", 385, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "width " << c.slideWidth << " placement " << c.placement << " " << c.motion);
        openWindow(800, 600, 1024, 768);
        auto slide = makeSlide(c.slideWidth, 300, "None", 1.0, c.motion, 1.0, "None", 1.0, c.placement);
        // A stage that start would not set by itself: afterwards 1 shows that it was reset for a
        // top centre path, and 3 that it was left alone.
        playbackState.motionStage = 3;
        ASSERT_EQ(start(*slide), 1);
        EXPECT_EQ(playbackState.startX, c.startX);
        EXPECT_EQ(playbackState.startY, c.startY);
        EXPECT_EQ(playbackState.posX, c.startX);
        EXPECT_EQ(playbackState.posY, c.startY);
        const bool topCentrePath = std::string(c.motion) == "Square" || std::string(c.motion) == "Diamond";
        EXPECT_EQ(playbackState.motionStage, topCentrePath ? 1 : 3);
        TearDown();
    }
}

TEST_F(SurfaceTest, SlideIsDrawnWhereItWasPlaced) {
    openWindow(300, 200, 1024, 768);
    auto slide = makeSlide(101, 61, "None", 1.0, "None", 1.0, "None", 1.0, 9);
    ASSERT_EQ(start(*slide), 1);
    // One 50 ms tick after the start at 1000, so that the slide has been drawn.
    runTo(1050);
    Picture expected(300, 200);
    // Bottom right: 300 - 101 = 199 and 200 - 61 = 139. The rest of the picture stays black.
    expected.paste(199, 139, 0, 0, 101, 61);
    EXPECT_EQ(compareWindow(window, expected), "");
}

TEST_F(SurfaceTest, SmoothScalingChoosesHalftone) {
    // The setting counts as on for any value but 0, hence the 7.
    for (int smoothing : {0, 1, 7}) {
        openWindow(400, 300, 1024, 768);
        header.smoothScaling = smoothing;
        auto slide = makeSlide(64, 48);
        ASSERT_EQ(start(*slide), 1);
        EXPECT_EQ(GetStretchBltMode(playbackState.surfaceDC) == HALFTONE, smoothing != 0) << smoothing;
        TearDown();
    }
}

TEST_F(SurfaceTest, EveryObjectOfASlideIsGivenBack) {
    openWindow(400, 300, 1024, 768);
    // Counted after the window is open, so that the window's own objects belong to the baseline
    // and only those of the show can differ.
    const GdiObjectCounts before = gdiObjectCounts();
    auto first = makeSlide(64, 48, "Zoom In", 0.1, "Bounce", 0.1, "Pixel Out", 0.1);
    auto second = makeSlide(80, 40, "Pixel In", 0.1, "None", 0.1, "Zoom Out", 0.1);
    linkSlides({first.get(), second.get()});
    ASSERT_EQ(start(*first), 1);
    const GdiObjectCounts running = gdiObjectCounts();
    EXPECT_EQ(running.palettes, before.palettes);  // a true-colour display makes none
    EXPECT_EQ(running.timers, before.timers + 1);
    // 40 ticks make 2 s, and a slide's three phases take 0.3 s, so about six slides start, enough
    // for both to be made and released more than once.
    runTo(1000 + 50 * 40);  // several slides come and go
    EXPECT_GT(playbackState.slidesStarted, 4);
    stopShow();
    EXPECT_EQ(gdiCountChangesSince(before), "");
}

// A copy of the slide surface on screen, rows top first.
Picture surfaceCopy() {
    const FrameView surface = memoryDcPixels(playbackState.surfaceDC);
    Picture copy(surface.width, surface.height);
    for (int y = 0; y < surface.height; ++y)
        std::copy_n(surface.pixels + static_cast<std::size_t>(y) * surface.stride, surface.width,
                    copy.pixels.begin() + static_cast<std::ptrdiff_t>(y) * surface.width);
    return copy;
}

// Every slide after the first gets the surface made while the slide before it
// played; it must be the one its own start would have made, through the
// wrap from the last slide to the first, with and without halftone.
TEST_F(SurfaceTest, SurfacesMadeAheadEqualThoseMadeAtTheStart) {
    const struct {
        // At 1024 x 768 the first is limited by its width, the second by its height, and the third
        // fits as it is. With the scale of 0.5 the third becomes 150 x 101. The differing shapes
        // make a surface handed to the wrong slide show up.
        int width, height;
    } sizes[] = {{1500, 900}, {700, 1200}, {301, 203}};
    for (int smoothing : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "smoothing " << smoothing);
        header.smoothScaling = smoothing;
        std::vector<std::unique_ptr<TestSlide>> slides;
        std::vector<Picture> alone;
        // The reference pass: each slide opens a show of its own, so its surface is made by start
        // and not ahead of time.
        for (const auto& size : sizes) {
            openWindow(512, 384, 1024, 768);
            slides.push_back(makeSlide(size.width, size.height, "None", 0.05, "None", 0.05, "None", 0.05));
            ASSERT_EQ(start(*slides.back(), 0.5), 1);
            alone.push_back(surfaceCopy());
            stopShow();
            TearDown();
        }
        // Linked only after the reference pass, so that no neighbour takes part in it.
        linkSlides({slides[0].get(), slides[1].get(), slides[2].get()});
        openWindow(512, 384, 1024, 768);
        ASSERT_EQ(start(*slides[0], 0.5), 1);
        DWORD time = 1000;
        // Starts 2 to 7 are compared, which covers each slide twice. Start 4 maps to index (4 - 1)
        // % 3 = 0, the first wrap back to the first slide.
        for (int started = 1; started < 7;) {
            runTo(time += 50);
            // Most ticks begin no slide; the surface is compared just at the tick where the count
            // rises.
            if (playbackState.slidesStarted == started)
                continue;
            started = playbackState.slidesStarted;
            SCOPED_TRACE(testing::Message() << "slide start " << started);
            const Picture& expected = alone[static_cast<std::size_t>(started - 1) % 3];
            ASSERT_EQ(compareFrames(memoryDcPixels(playbackState.surfaceDC),
                                    {expected.pixels.data(), expected.width, expected.height, expected.width},
                                    VELLUMINE_TEST_OUTPUT_DIR),
                      "");
        }
        stopShow();
        TearDown();
    }
}

// While a slide plays, the next slide's surface already exists beside its own;
// a video slide next gets none, and stopping gives everything back.
TEST_F(SurfaceTest, TheNextPictureSurfaceExistsWhileASlidePlays) {
    for (bool videoNext : {false, true}) {
        SCOPED_TRACE(testing::Message() << (videoNext ? "video next" : "picture next"));
        openWindow(400, 300, 1024, 768);
        const GdiObjectCounts before = gdiObjectCounts();
        auto first = makeSlide(64, 48);
        auto second = makeSlide(80, 40);
        // The kind has to be set before start, which already prepares the surface for the slide
        // that follows.
        if (videoNext)
            second->record.kind = slideKindVideo;
        linkSlides({first.get(), second.get()});
        ASSERT_EQ(start(*first), 1);
        // Read straight after start with no tick run, so the surface ahead must exist from the
        // first moment. It adds two DCs to the two of the playing slide.
        EXPECT_EQ(gdiObjectCounts().dcs, before.dcs + (videoNext ? 2 : 4));  // screen and surface, then ahead
        EXPECT_GE(gdiObjectCounts().bitmaps, before.bitmaps + (videoNext ? 1 : 2));
        stopShow();
        EXPECT_EQ(gdiObjectCounts().dcs, before.dcs);
        EXPECT_EQ(gdiObjectCounts().bitmaps, before.bitmaps);
        TearDown();
    }
}

// 640 x 480 would allow 1.6 and about 1.54, but a picture is not enlarged to fit, so the result
// stays 1. For 4096 x 1480 the ratios are 0.25 and 0.5, and the smaller wins.
TEST(FitFactor, IsTheSmallestOfOneAndBothRatios) {
    EXPECT_EQ(fitFactor(640, 480, 1024, 740), 1.0);
    EXPECT_EQ(fitFactor(2048, 1110, 1024, 740), 0.5);
    EXPECT_DOUBLE_EQ(fitFactor(1024, 1480, 1024, 740), 0.5);
    EXPECT_DOUBLE_EQ(fitFactor(4096, 1480, 1024, 740), 0.25);
}

}  // namespace
