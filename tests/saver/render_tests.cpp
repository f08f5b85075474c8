// vellumine-show render, run as a program: frames by their tick numbers as
// 24-bit RGB PNG pictures, videos, messages on standard error, nothing left
// behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures.h"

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
