// Video slides in the engine: their size and scale, the first frame in the
// transitions, the frame chosen by the hold fraction, and a video that cannot
// be opened, which draws nothing while its phases still run.
#include <cstdio>

#include "harness.h"
#include "playback/video.h"

namespace {

constexpr std::uint32_t red = 0xFF0000, blue = 0x0000FF;

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > 24 || d < -24)
            return false;
    }
    return true;
}

class VideoSlideTest : public PlaybackTest {
  protected:
    std::unique_ptr<TestSlide> videoSlide(const char* path, const char* in, const char* out) {
        auto slide = makeSlide(1, 1, in, 1.0, "None", 1.0, out, 1.0, 1);
        slide->record.kind = slideKindVideo;
        std::snprintf(slide->record.mediaPath, sizeof slide->record.mediaPath, "%s", path);
        return slide;
    }
};

TEST_F(VideoSlideTest, SizedByTheDisplayScaleAndClosedAtTheEnd) {
    openWindow(200, 150, 1024, 768);
    auto slide = videoSlide(VELLUMINE_TEST_CLIP, "Zoom In", "None");
    ASSERT_EQ(start(*slide, 0.5), 1);
    EXPECT_EQ(slide->record.videoSlot, 0);
    EXPECT_EQ(openVideos, 1);
    EXPECT_EQ(playbackState.slideWidth, 40);
    EXPECT_EQ(playbackState.slideHeight, 30);
    EXPECT_EQ(playbackState.videoScale, 0.5);
    stopShow();
    EXPECT_EQ(openVideos, 0);
}

TEST_F(VideoSlideTest, TransitionsShowTheFirstFrameAndTheHoldPlaysTheVideo) {
    openWindow(200, 150, 1024, 768);
    auto slide = videoSlide(VELLUMINE_TEST_CLIP, "Left Horizontal Wipe In", "Zoom Out");
    ASSERT_EQ(start(*slide, 0.5), 1);
    runTo(1500);  // half the wipe: columns 0 to 19 of the first, red, frame
    EXPECT_TRUE(near(windowPixel(window, 0, 0), red));
    EXPECT_TRUE(near(windowPixel(window, 19, 29), red));
    EXPECT_EQ(windowPixel(window, 20, 0), 0u);
    runTo(2250);  // hold at 0.25: frame 2, red
    EXPECT_TRUE(near(windowPixel(window, 39, 29), red));
    runTo(2750);  // hold at 0.75: frame 7, blue
    EXPECT_TRUE(near(windowPixel(window, 0, 0), blue));
    EXPECT_TRUE(near(windowPixel(window, 39, 29), blue));
    runTo(3050);  // Zoom Out shows the first frame again
    EXPECT_TRUE(near(windowPixel(window, 20, 15), red));
}

TEST_F(VideoSlideTest, VideoThatCannotBeOpenedDrawsNothing) {
    openWindow(200, 150, 1024, 768);
    auto picture = makeSlide(50, 40, "None", 0.05, "None", 0.05, "None", 0.05, 1);
    auto video = videoSlide("/nonexistent/clip.avi", "Pixel In", "Zoom Out");
    auto after = makeSlide(30, 20, "None", 0.05, "None", 0.05, "None", 0.05, 1);
    linkSlides({picture.get(), video.get(), after.get()});
    ASSERT_EQ(start(*picture), 1);
    runTo(1200);  // the video slide starts
    ASSERT_EQ(playbackState.currentSlide, &video->record);
    EXPECT_EQ(video->record.videoSlot, -1);
    EXPECT_EQ(playbackState.slideWidth, 50);  // kept from the slide before
    for (DWORD time = 1250; time <= 4300; time += 50) {
        runTo(time);
        if (playbackState.currentSlide != &video->record)
            break;
        ASSERT_EQ(compareWindow(window, Picture(200, 150)), "") << time;
    }
    EXPECT_EQ(playbackState.currentSlide, &after->record);
}

}  // namespace
