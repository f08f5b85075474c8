// Video slides in the playback engine: their size on screen, the first frame
// during the transitions and the frame of the hold phase, in process and
// through the render command.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/aviwriter.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "playback/players.h"
#include "playback/sequencer.h"
#include "playback/state.h"
#include "playback/video.h"

namespace fs = std::filesystem;

namespace {

std::string madePath(const std::string& name) {
    return std::string(std::getenv("VELLUMINE_TEST_DATA")) + "/" + name;
}

// Twenty frames of one colour each, none black and no two alike.
std::uint32_t frameColour(int frame) {
    return static_cast<std::uint32_t>(12 * (frame + 1)) << 16 | 0x4000 |
           static_cast<std::uint32_t>(0xC0 + frame);
}

class VideoSlideTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumine-slide-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        if (window)
            DestroyWindow(window);
        pumpMessages();
        EXPECT_EQ(openVideos, 0);
        playbackState = PlaybackState{};
        for (const std::string& file : written)
            fs::remove(file);
        EXPECT_TRUE(fs::is_empty(directory));
        fs::remove_all(directory);
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        std::string path = directory + "/" + name;
        writeFile(path, bytes);
        written.push_back(path);
        return path;
    }
    // A window in which no show was loaded, with the clock at 1000.
    void openWindow(int width, int height, int fullWidth, int fullHeight) {
        HeadlessDisplay display{fullWidth, fullHeight, fullWidth, fullHeight, 1000};
        startHeadless(display);
        setCommandLine("vellumine /p");
        window = createScreenSaverWindow(width, height);
        ASSERT_NE(window, nullptr);
        areaWidth = width;
        areaHeight = height;
    }
    void startVideo(const std::string& path, const char* in, const char* out, double displayScale = 1.0) {
        slide = SlideRecord{};
        slide.kind = slideKindVideo;
        std::snprintf(slide.mediaPath, sizeof slide.mediaPath, "%s", path.c_str());
        std::snprintf(slide.inEffectName, sizeof slide.inEffectName, "%s", in);
        std::snprintf(slide.motionName, sizeof slide.motionName, "%s", "None");
        std::snprintf(slide.outEffectName, sizeof slide.outEffectName, "%s", out);
        slide.inSeconds = 1;
        slide.holdSeconds = 10;
        slide.outSeconds = 1;
        slide.placement = 1;
        slide.videoSlot = -1;
        ASSERT_EQ(startSlide(&slide, window, areaWidth, areaHeight, displayScale, 50, 0, &header), 1);
    }
    std::uint32_t pixel(int x, int y) const {
        const FrameView frame = windowPixels(window);
        return frame.pixels[y * frame.stride + x] & 0xFFFFFF;
    }

    std::string directory;
    std::vector<std::string> written;
    HWND window = nullptr;
    int areaWidth = 0;
    int areaHeight = 0;
    SlideRecord slide{};
    ShowHeader header{};
};

TEST_F(VideoSlideTest, TakesTheFrameSizeTimesTheDisplayScale) {
    openWindow(256, 192, 1024, 768);
    startVideo(madePath("quarter.avi"), "None", "None", 0.25);
    EXPECT_EQ(slide.videoSlot, 0);
    EXPECT_EQ(playbackState.slideWidth, 80);
    EXPECT_EQ(playbackState.slideHeight, 60);
    EXPECT_EQ(playbackState.videoScale, 0.25);
}

TEST_F(VideoSlideTest, ALargeVideoKeepsItsSize) {
    openWindow(1024, 768, 1024, 768);
    startVideo(madePath("large.avi"), "None", "None");
    EXPECT_EQ(playbackState.slideWidth, 1600);
    EXPECT_EQ(playbackState.slideHeight, 1200);
}

// None in and None out show the first frame; the hold plays the video once.
TEST_F(VideoSlideTest, NoneTransitionsShowTheFirstFrame) {
    const std::string clip = write("solid.avi", aviFile({solidVideo(16, 8, 20, frameColour)}));
    openWindow(40, 20, 40, 20);
    startVideo(clip, "None", "None");
    // The slide starts at 1000: in phase to 2000, hold to 12000, out to 13000.
    struct Moment {
        DWORD time;
        int frame;
    } moments[] = {
        {1050, 0},   {1950, 0},                // None in
        {2050, 0},   {4000, 4},   {7000, 10},  // hold: 2 s of 10 s is frame 4 of 20, 5 s the middle
        {11950, 19}, {12000, 19},              // fraction 0.9975, then 1.0 at the hold's very end
        {12050, 0},  {12950, 0},               // None out
    };
    for (const Moment& moment : moments) {
        advanceVirtualClock(moment.time);
        EXPECT_EQ(pixel(3, 2), frameColour(moment.frame)) << "at " << moment.time;
        EXPECT_EQ(pixel(15, 7), frameColour(moment.frame)) << "at " << moment.time;
        EXPECT_EQ(pixel(16, 8), 0u) << "outside the slide at " << moment.time;
    }
}

// Two players side by side (every monitor on its own): the end of one
// player's slide closes only that player's video, never the video another
// player shows meanwhile. The first player runs two slides without a medium
// (whose release closes a video all the same) while the second plays the
// video from the start.
TEST_F(VideoSlideTest, APlayersSlideEndLeavesAnotherPlayersVideoPlaying) {
    const std::string clip = write("solid.avi", aviFile({solidVideo(16, 8, 20, frameColour)}));
    openWindow(40, 20, 40, 20);
    HWND other = createScreenSaverWindow(40, 20);
    ASSERT_NE(other, nullptr);
    SlideRecord slides[4]{};
    for (int i = 0; i < 4; ++i) {
        SlideRecord& record = slides[i];
        record.kind = i == 2 ? slideKindVideo : 0;
        std::snprintf(record.mediaPath, sizeof record.mediaPath, "%s", i == 2 ? clip.c_str() : "");
        std::snprintf(record.inEffectName, sizeof record.inEffectName, "%s", "None");
        std::snprintf(record.motionName, sizeof record.motionName, "%s", "None");
        std::snprintf(record.outEffectName, sizeof record.outEffectName, "%s", "None");
        record.inSeconds = 0.05;
        record.holdSeconds = i == 2 ? 10 : 1;
        record.outSeconds = 0.05;
        record.placement = 1;
        record.videoSlot = -1;
        record.next = i < 3 ? &slides[i + 1] : nullptr;
    }
    ASSERT_TRUE(startPlayer(slides, window, 40, 20, 1.0, 50, 0, &header, false));
    ASSERT_TRUE(startPlayer(slides, other, 40, 20, 1.0, 50, 2, &header, false));
    // The second player's hold runs from 1050 for 10 s: frame 20·(t - 1050)/10000.
    // The first player's first slide ends at 2100, its second at 3200.
    for (DWORD time : {2000u, 2500u, 3150u}) {
        advanceVirtualClock(time);
        const FrameView frame = windowPixels(other);
        EXPECT_EQ(frame.pixels[2 * frame.stride + 3] & 0xFFFFFF,
                  frameColour(static_cast<int>(20 * (time - 1050) / 10000)))
            << "at " << time;
    }
    EXPECT_EQ(stopPlayer(window), 1);
    EXPECT_EQ(stopPlayer(other), 0);
    DestroyWindow(other);
}

TEST_F(VideoSlideTest, AVideoThatDoesNotOpenDrawsNothing) {
    openWindow(40, 20, 40, 20);
    slide = SlideRecord{};
    startVideo(directory + "/missing.avi", "Zoom In", "Zoom Out");
    EXPECT_EQ(slide.videoSlot, -1);
    EXPECT_EQ(openVideos, 0);
    for (DWORD time = 1050; time <= 13000; time += 550) {
        advanceVirtualClock(time);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(pixel(x, y), 0u) << x << "," << y << " at " << time;
    }
}

// The render command on a packed show: a 64 x 48 video centred in 160 x 120,
// one second of Zoom In, a 10 s hold and one second of None out.
TEST_F(VideoSlideTest, RenderedFramesShowTheFirstFrameThenTheHoldsFrame) {
    write("solid.avi", aviFile({solidVideo(64, 48, 20, frameColour)}));
    std::ofstream(directory + "/show.json")
        << R"({"slides": [{"media": "solid.avi", "in": "Zoom In", "inSeconds": 1, "motion": "None",
              "holdSeconds": 10, "out": "None", "outSeconds": 1, "placement": 5}]})";
    written.push_back(directory + "/show.json");
    const std::string tool = VELLUMINE_SHOW_TOOL;
    const std::string show = directory + "/show.dat";
    const std::string frames = directory + "/frames";
    written.push_back(show);
    ASSERT_EQ(std::system((tool + " pack " + directory + "/show.json -o " + show).c_str()), 0);
    // The render command's own temporary files go to a directory that must end empty.
    const std::string renderTemp = directory + "/tmp";
    fs::create_directory(renderTemp);
    ASSERT_EQ(std::system(("TMPDIR=" + renderTemp + " " + tool + " render " + show +
                           " --size 160x120 --ticks 225 --every 5 --out " + frames)
                              .c_str()),
              0);
    EXPECT_TRUE(fs::is_empty(renderTemp));
    fs::remove(renderTemp);
    // Tick n runs at 1000 + 50 n; the slide started at 1000.
    auto frameAt = [&](int tick) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame-%06d", tick);
        const std::string raw = frames + name + ".rgb";
        const std::string command = std::string(VELLUMINE_FFMPEG) + " -nostdin -v error -y -i " + frames +
                                    name + ".png -f rawvideo -pix_fmt rgb24 " + raw;
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(raw, std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), {});
        fs::remove(raw);
        return bytes;
    };
    auto at = [](const Bytes& rgb, int x, int y) -> std::uint32_t {
        const std::size_t offset = (static_cast<std::size_t>(y) * 160 + x) * 3;
        if (offset + 2 >= rgb.size())
            return 0xFFFFFFFF;
        return static_cast<std::uint32_t>(rgb[offset]) << 16 | rgb[offset + 1] << 8 | rgb[offset + 2];
    };
    // Half way through Zoom In: the first frame, 32 x 24, in the middle of the slide at (48, 36).
    const Bytes zoom = frameAt(10);
    EXPECT_EQ(at(zoom, 64, 48), frameColour(0));
    EXPECT_EQ(at(zoom, 95, 71), frameColour(0));
    EXPECT_EQ(at(zoom, 63, 48), 0u);
    EXPECT_EQ(at(zoom, 96, 71), 0u);
    // Five of the hold's ten seconds: the middle frame over the whole slide.
    const Bytes middle = frameAt(120);
    EXPECT_EQ(at(middle, 48, 36), frameColour(10));
    EXPECT_EQ(at(middle, 111, 83), frameColour(10));
    EXPECT_EQ(at(middle, 47, 36), 0u);
    EXPECT_EQ(at(frameAt(60), 80, 60), frameColour(4));
    // None out: the first frame again.
    EXPECT_EQ(at(frameAt(225), 80, 60), frameColour(0));
    fs::remove_all(frames);
}

}  // namespace
