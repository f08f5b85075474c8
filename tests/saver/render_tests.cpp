// vellumine-show render, run as a program: frames by their tick numbers as
// 24-bit RGB PNG pictures, videos, messages on standard error, nothing left
// behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "frames.h"
#include "platform/linux/host/host.h"
#include "playback/state.h"

namespace {

namespace fs = std::filesystem;

struct RenderRun {
    int status;
    std::string errors;
};

RenderRun render(const PrivateTempDir& dir, const std::string& arguments) {
    const std::string errors = dir.path() + "-stderr";
    const std::string command = std::string(VELLUMINE_SHOW_TOOL) + " render " + arguments + " 2>" + errors;
    const int status = std::system(command.c_str());
    std::ifstream in(errors);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    fs::remove(errors);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

std::uint32_t be32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
           bytes[at + 3];
}

class RenderTest : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(tempDir.entries(), std::vector<std::string>{}) << "temporary files left behind";
    }
    std::string showFile() {
        TestShow show;
        show.slides.push_back(
            flatSlide(80, 60, 0xE02040, "Left Horizontal Wipe In", 0.5, "Bounce", 0.5, "Pixel Out", 0.5, 5));
        show.slides.push_back(flatSlide(40, 30, 0x20E040, "Zoom In", 0.5, "Square", 0.5, "Zoom Out", 0.5, 1));
        const std::string path = work.file("show.dat");
        writeBytes(path, show.bytes());
        return path;
    }

    PrivateTempDir work{false};
    PrivateTempDir tempDir;
};

TEST_F(RenderTest, WritesEveryKthFrameAsRgbPng) {
    const std::string out = work.file("frames");
    const RenderRun run = render(work, showFile() + " --size 160x120 --ticks 12 --every 4 --out " + out);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-000004.png", "frame-000008.png", "frame-000012.png"}));
    const Bytes png = readBytes(out + "/frame-000008.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    EXPECT_EQ(be32(png, 16), 160u);  // IHDR width, height, depth 8, colour type 2 (RGB)
    EXPECT_EQ(be32(png, 20), 120u);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 2);
}

// The frames of a show played here, tick by tick, in a window of the given size.
std::vector<std::vector<std::uint32_t>> playedFrames(const TestShow& show, int width, int height, int ticks) {
    PrivateTempDir windowsDir{false};
    writeBytes(windowsDir.file("Vellumine.DAT"), show.bytes());
    setWindowsDirectory(windowsDir.path());
    setMessageBoxMode(MessageBoxMode::standardError);
    silenceSoundOutput();
    HeadlessDisplay display;
    display.screenWidth = display.fullScreenWidth = width;
    display.screenHeight = display.fullScreenHeight = height;
    display.startTime = 1000;
    startHeadless(display);
    setCommandLine("vellumine /s");
    HWND window = createScreenSaverWindow(width, height);
    std::vector<std::vector<std::uint32_t>> frames;
    for (int tick = 1; window && tick <= ticks; ++tick) {
        advanceVirtualClock(1000 + 50 * tick);
        pumpMessages();
        const FrameView frame = windowPixels(window);
        std::vector<std::uint32_t>& pixels = frames.emplace_back();
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                pixels.push_back(frame.pixels[y * frame.stride + x] & 0xFFFFFF);
    }
    if (window && IsWindow(window))
        DestroyWindow(window);
    pumpMessages();
    playbackState = PlaybackState{};
    return frames;
}

// Frames written on many threads decode to exactly the window's pixels at
// their ticks: a photo reduced by halftone, moving and coming in and out.
TEST_F(RenderTest, PngFramesDecodeToTheWindowsPixels) {
    TestShow show;
    show.header.smoothScaling = 1;
    TestSlide photo = pictureSlide(encodeJpeg(331, 251, 90,
                                              [](int y, std::uint8_t* row) {
                                                  for (int x = 0; x < 331; ++x) {
                                                      row[3 * x] = static_cast<std::uint8_t>(x * 7 + y);
                                                      row[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
                                                      row[3 * x + 2] = static_cast<std::uint8_t>((x ^ y) * 5);
                                                  }
                                              }),
                                   "Pixel In", "Bounce", "Zoom Out");
    photo.record.inSeconds = photo.record.holdSeconds = photo.record.outSeconds = 0.6;
    show.slides.push_back(photo);
    show.slides.push_back(flatSlide(40, 30, 0x20E040, "Zoom In", 0.3, "Square", 0.3, "Pixel Out", 0.3, 1));
    const std::string path = work.file("photo.dat");
    writeBytes(path, show.bytes());
    constexpr int ticks = 60;
    const std::string out = work.file("frames");
    const RenderRun run =
        render(work, path + " --size 203x151 --ticks " + std::to_string(ticks) + " --every 1 --out " + out);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto expected = playedFrames(show, 203, 151, ticks);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(ticks));
    for (int tick = 1; tick <= ticks; ++tick) {
        SCOPED_TRACE(tick);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", tick);
        const PngPixels frame = readPng(out + name);
        ASSERT_EQ(frame.width, 203);
        ASSERT_EQ(frame.height, 151);
        const FrameView wanted{expected[tick - 1].data(), 203, 151, 203};
        ASSERT_EQ(compareFrames(frame.view(), wanted, VELLUMINE_TEST_OUTPUT_DIR), "");
    }
}

TEST_F(RenderTest, WritesVideos) {
    const std::string show = showFile();
    for (const char* name : {"show.gif", "show.mp4"}) {
        SCOPED_TRACE(name);
        const std::string video = work.file(name);
        const RenderRun run = render(work, show + " --size 161x121 --ticks 30 --video " + video);
        ASSERT_EQ(run.status, 0) << run.errors;
        const Bytes bytes = readBytes(video);
        ASSERT_GT(bytes.size(), 64u);
        if (std::string(name).ends_with(".gif")) {
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
        } else {
            EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
        }
    }
}

TEST_F(RenderTest, MessageBoxesGoToStandardErrorAndDoNotBlock) {
    const std::string broken = work.file("broken.dat");
    TestShow show;
    show.slides.push_back(flatSlide(80, 60, 0xE02040, "None", 0.5, "None", 0.5, "None", 0.5, 5));
    show.slides[0].media.resize(40);  // a JPEG cut off inside its header
    writeBytes(broken, show.bytes());
    const std::string trace = work.file("trace.json");
    const RenderRun run =
        render(work, broken + " --size 160x120 --ticks 3 --out " + work.file("frames") + " --trace " + trace);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("JPEG error"), std::string::npos) << run.errors;
    const Bytes traced = readBytes(trace);
    EXPECT_NE(std::string(traced.begin(), traced.end()).find("MessageBoxA"), std::string::npos);
}

TEST_F(RenderTest, RejectsBadArguments) {
    const std::string show = showFile();
    const std::string x = work.file("x");
    for (const std::string& arguments :
         {show + " --ticks 3 --out " + x, show + " --size 16 --ticks 3 --out " + x,
          show + " --size 16x16 --out " + x, show + " --size 16x16 --ticks 3",
          work.file("missing.dat") + " --size 16x16 --ticks 3 --out " + x,
          show + " --size 16x16 --ticks 3 --every 0 --out " + x}) {
        EXPECT_NE(render(work, arguments).status, 0) << arguments;
    }
    EXPECT_FALSE(fs::exists(x));
}

}  // namespace
