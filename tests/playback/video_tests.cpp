// Video slides: frame positions, the slot stack, and the frames the AVI
// reader delivers for each codec, checked against ffmpeg's own decoding.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../support/aviwriter.h"
#include "platform/linux/host/host.h"
#include "platform/linux/vfw/decodecounts.h"
#include "playback/video.h"

namespace fs = std::filesystem;

namespace {

std::string madePath(const std::string& name) {
    return std::string(std::getenv("VELLUMINE_TEST_DATA")) + "/" + name;
}
std::string mediaPath(const std::string& name) {
    return std::string(VELLUMINE_VIDEO_MEDIA) + "/" + name;
}

// Frames as ffmpeg decodes them (top-down, 0x00RRGGBB) with their numbers.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<long> numbers;

    // The frame shown at a position: the last one numbered at most position.
    std::size_t frameAt(long position) const {
        std::size_t index = 0;
        for (std::size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] <= position)
                index = i;
        return index;
    }
    std::uint32_t pixel(std::size_t frame, int x, int y) const {
        return pixels[(frame * height + y) * width + x] & 0xFFFFFF;
    }
};

Reference loadReference(const std::string& directory, const std::string& base, int width, int height) {
    Reference reference;
    reference.width = width;
    reference.height = height;
    std::ifstream raw(directory + "/" + base + ".bgr0", std::ios::binary);
    EXPECT_TRUE(raw) << "no reference frames for " << base << " (run scripts/setup for the Debian clips)";
    raw.seekg(0, std::ios::end);
    reference.pixels.resize(static_cast<std::size_t>(raw.tellg()) / 4);
    raw.seekg(0);
    raw.read(reinterpret_cast<char*>(reference.pixels.data()),
             static_cast<std::streamsize>(reference.pixels.size() * 4));
    std::ifstream stamps(directory + "/" + base + ".pts");
    for (long number; stamps >> number;)
        reference.numbers.push_back(number);
    EXPECT_EQ(reference.numbers.size() * width * height, reference.pixels.size()) << base;
    return reference;
}

// A pixel of a packed 32-bit DIB, counted from the frame's top-left corner.
std::uint32_t dibPixel(const BITMAPINFOHEADER* header, int x, int y) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(header + 1);
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const int row = header->biHeight < 0 ? y : height - 1 - y;
    return pixels[row * header->biWidth + x];
}

int channelDifference(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(
            most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

const BITMAPINFOHEADER* frameOf(int slot, long position) {
    return static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(videoSlots[slot].frameReader, position));
}

class VideoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellumine-video-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        while (openVideos > 0)
            closeVideo();
        EXPECT_EQ(videoDecodeCounts().drawContexts, 0);
        for (const std::string& file : written)
            fs::remove(file);
        EXPECT_TRUE(fs::is_empty(directory));
        fs::remove(directory);
    }
    std::string write(const std::string& name, const Bytes& bytes) {
        std::string path = directory + "/" + name;
        writeFile(path, bytes);
        written.push_back(path);
        return path;
    }
    // Opens a clip into a ready slot.
    int openReady(const std::string& path) {
        const int slot = openVideo(path.c_str());
        EXPECT_GE(slot, 0) << path;
        if (slot >= 0) {
            EXPECT_EQ(openVideoStream(slot), 0) << path;
        }
        return slot;
    }

    std::string directory;
    std::vector<std::string> written;
};

TEST(VideoFramePosition, TruncatesTheDoubleProductOfLengthAndFloatFraction) {
    struct Case {
        std::int32_t first;
        std::int32_t length;
        float fraction;
        std::int32_t position;
    };
    const Case cases[] = {
        {0, 250, 0.4f, 100}, {0, 1000, 0.9999f, 999}, {0, 250, 1.0f, 250}, {0, 250, 0.0f, 0},
        {7, 250, 0.4f, 107}, {0, 1, 0.999f, 0},       {0, 10, 0.7f, 6},  // 0.7f is just below 0.7; a double
                                                                         // 0.7 would give 7
    };
    for (const Case& c : cases) {
        VideoSlot slot{};
        slot.firstFrame = c.first;
        slot.endFrame = c.first + c.length;
        EXPECT_EQ(videoFramePosition(slot, c.fraction), c.position)
            << c.length << " x " << c.fraction << " from " << c.first;
    }
}

struct Clip {
    const char* name;
    bool fromDebian;
    int width;
    int height;
    long length;
    int tolerance;  // per channel, against ffmpeg's conversion of the same frames
};

void PrintTo(const Clip& clip, std::ostream* out) {
    *out << clip.name;
}

class VideoCodecTest : public VideoTest, public ::testing::WithParamInterface<Clip> {};

// Each clip is walked forwards in steps and skips, then backwards, and every
// frame delivered is ffmpeg's frame for that position.
TEST_P(VideoCodecTest, DeliversTheFrameOfEachPosition) {
    const Clip& clip = GetParam();
    const std::string path = clip.fromDebian ? mediaPath(std::string(clip.name) + ".avi")
                                             : madePath(std::string(clip.name) + ".avi");
    const int slot = openReady(path);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(videoFrameWidth(slot), clip.width);
    EXPECT_EQ(videoFrameHeight(slot), clip.height);
    EXPECT_EQ(videoSlots[slot].firstFrame, 0);
    EXPECT_EQ(videoSlots[slot].endFrame, clip.length);
    const Reference reference =
        loadReference(clip.fromDebian ? std::string(std::getenv("VELLUMINE_TEST_DATA")) : madePath(""),
                      clip.name, clip.width, clip.height);
    ASSERT_FALSE(reference.numbers.empty());
    const long last = clip.length - 1;
    const long positions[] = {0, 0, 1, 2, 3, 7, 8, last / 2, last / 2 + 1, last - 1, last, 4, 0, last};
    for (long position : positions) {
        const BITMAPINFOHEADER* frame = frameOf(slot, position);
        ASSERT_NE(frame, nullptr) << position;
        ASSERT_EQ(frame->biWidth, clip.width);
        ASSERT_EQ(frame->biHeight < 0 ? -frame->biHeight : frame->biHeight, clip.height);
        ASSERT_EQ(frame->biBitCount, 32);
        const std::size_t expected = reference.frameAt(position);
        int worst = 0;
        for (int y = 0; y < clip.height; ++y)
            for (int x = 0; x < clip.width; ++x)
                worst = std::max(worst,
                                 channelDifference(dibPixel(frame, x, y), reference.pixel(expected, x, y)));
        EXPECT_LE(worst, clip.tolerance)
            << clip.name << " at position " << position << " (frame " << expected << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, VideoCodecTest,
    ::testing::Values(Clip{"msvideo1", false, 64, 48, 20, 0}, Clip{"cinepak", false, 64, 48, 20, 0},
                      Clip{"mjpeg", false, 64, 48, 20, 0}, Clip{"mpeg4", false, 64, 48, 20, 0},
                      Clip{"xvid", false, 64, 48, 20, 0}, Clip{"audiofirst", false, 64, 48, 20, 0},
                      Clip{"cinepak-tree", true, 320, 240, 444, 0},
                      Clip{"indeo4-flame", true, 256, 240, 110, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The Cinepak clip has 444 index entries but only 68 with data: the others
// repeat the frame before them, and playing it through decodes each frame once.
TEST_F(VideoTest, DroppedFramesShowThePreviousFrameAndAreDecodedOnce) {
    const int slot = openReady(mediaPath("cinepak-tree.avi"));
    ASSERT_EQ(slot, 0);
    ASSERT_EQ(videoSlots[slot].endFrame, 444);
    const std::size_t bytes = 40 + 320 * 240 * 4;
    const long before = videoDecodeCounts().framesDecoded;
    const long seeksBefore = videoDecodeCounts().seeks;
    std::vector<std::uint8_t> first(bytes);
    std::memcpy(first.data(), frameOf(slot, 0), bytes);
    for (long position = 1; position <= 10; ++position)
        EXPECT_EQ(std::memcmp(frameOf(slot, position), first.data(), bytes), 0) << position;
    EXPECT_NE(std::memcmp(frameOf(slot, 11), first.data(), bytes), 0);
    for (long position = 12; position < 444; ++position)
        ASSERT_NE(frameOf(slot, position), nullptr);
    EXPECT_EQ(videoDecodeCounts().framesDecoded - before, 68);
    EXPECT_EQ(videoDecodeCounts().seeks, seeksBefore);
    // Back to the start for the out-transition: one seek.
    EXPECT_EQ(std::memcmp(frameOf(slot, 0), first.data(), bytes), 0);
    EXPECT_EQ(videoDecodeCounts().seeks, seeksBefore + 1);
}

// A hold shorter than the video skips positions; every frame is still
// decoded at most once and nothing seeks.
TEST_F(VideoTest, SkippingForwardNeverSeeks) {
    const int slot = openReady(madePath("mpeg4.avi"));
    ASSERT_EQ(slot, 0);
    const long before = videoDecodeCounts().framesDecoded;
    const long seeksBefore = videoDecodeCounts().seeks;
    for (long position = 0; position < 20; position += 3)
        ASSERT_NE(frameOf(slot, position), nullptr);
    EXPECT_LE(videoDecodeCounts().framesDecoded - before, 20);
    EXPECT_EQ(videoDecodeCounts().seeks, seeksBefore);
    const long afterWalk = videoDecodeCounts().framesDecoded;
    for (int tick = 0; tick < 5; ++tick)
        ASSERT_NE(frameOf(slot, 18), nullptr);
    EXPECT_EQ(videoDecodeCounts().framesDecoded, afterWalk);
}

TEST_F(VideoTest, OpensTheFirstVideoStreamAfterAnAudioStream) {
    const int slot = openReady(madePath("audiofirst.avi"));
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(videoSlots[slot].streamInfo.fccType, streamtypeVIDEO);
    EXPECT_EQ(videoFrameWidth(slot), 64);
    EXPECT_EQ(videoSlots[slot].endFrame - videoSlots[slot].firstFrame, 20);
}

TEST_F(VideoTest, SizesComeFromTheFrameRectangle) {
    int slot = openReady(madePath("quarter.avi"));
    EXPECT_EQ(videoFrameWidth(slot), 320);
    EXPECT_EQ(videoFrameHeight(slot), 240);
    closeVideo();
    slot = openReady(madePath("large.avi"));
    EXPECT_EQ(videoFrameWidth(slot), 1600);
    EXPECT_EQ(videoFrameHeight(slot), 1200);
}

TEST_F(VideoTest, ClosesFromTheTopOfTheStack) {
    closeVideo();
    EXPECT_EQ(openVideos, 0);
    const int first = openReady(madePath("msvideo1.avi"));
    const int second = openReady(madePath("cinepak.avi"));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(openVideos, 2);
    EXPECT_EQ(videoDecodeCounts().drawContexts, 2);
    closeVideo();
    EXPECT_EQ(openVideos, 1);
    EXPECT_EQ(videoSlots[1].aviFile, nullptr);
    EXPECT_EQ(videoSlots[1].frameReader, nullptr);
    ASSERT_NE(videoSlots[0].frameReader, nullptr);
    EXPECT_NE(frameOf(0, 5), nullptr);
    EXPECT_EQ(videoDecodeCounts().drawContexts, 1);
    closeVideo();
    EXPECT_EQ(openVideos, 0);
    EXPECT_EQ(videoSlots[0].aviFile, nullptr);
    closeVideo();
    EXPECT_EQ(openVideos, 0);
    // The entry freed last is filled next.
    EXPECT_EQ(openReady(madePath("cinepak.avi")), 0);
}

TEST_F(VideoTest, ThirtyTwoVideosAtMost) {
    for (int i = 0; i < videoSlotCount; ++i)
        ASSERT_EQ(openVideo(madePath("msvideo1.avi").c_str()), i);
    EXPECT_EQ(openVideo(madePath("msvideo1.avi").c_str()), -1);
    EXPECT_EQ(openVideos, videoSlotCount);
}

TEST_F(VideoTest, FilesThatDoNotOpenLeaveTheTableAlone) {
    EXPECT_EQ(openVideo((directory + "/missing.avi").c_str()), -1);
    EXPECT_EQ(openVideo(write("text.avi", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'A', 'V', 'I'}).c_str()),
              -1);
    EXPECT_EQ(openVideo(write("empty.avi", Bytes{}).c_str()), -1);
    EXPECT_EQ(openVideos, 0);
    EXPECT_EQ(videoSlots[0].aviFile, nullptr);
}

// A clip cut short keeps its header's length; the positions past the cut
// show the last frame that arrived.
TEST_F(VideoTest, ACutClipShowsItsLastFrameToTheEnd) {
    std::ifstream in(mediaPath("cinepak-tree.avi"), std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    bytes.resize(bytes.size() * 6 / 10);
    const int slot = openVideo(write("cut.avi", bytes).c_str());
    ASSERT_EQ(slot, 0);
    ASSERT_EQ(openVideoStream(slot), 0);
    const long length = videoSlots[slot].endFrame - videoSlots[slot].firstFrame;
    EXPECT_EQ(length, 444);
    // The cut falls near entry 273, well before entry 300.
    const std::size_t bytesPerFrame = 40 + 320 * 240 * 4;
    std::vector<std::uint8_t> afterCut;
    for (long position = 0; position < length; ++position) {
        const auto* frame = reinterpret_cast<const std::uint8_t*>(frameOf(slot, position));
        ASSERT_NE(frame, nullptr) << position;
        if (position == 300)
            afterCut.assign(frame, frame + bytesPerFrame);
    }
    EXPECT_EQ(std::memcmp(frameOf(slot, length - 1), afterCut.data(), bytesPerFrame), 0);
    EXPECT_NE(std::memcmp(frameOf(slot, 0), afterCut.data(), bytesPerFrame), 0);
}

TEST_F(VideoTest, AFileWithoutVideoHasNoSizeAndNoReader) {
    const int slot = openVideo(madePath("audioonly.avi").c_str());
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(openVideoStream(slot), 1);
    EXPECT_EQ(videoFrameWidth(slot), 0);
    EXPECT_EQ(videoFrameHeight(slot), 0);
    EXPECT_EQ(videoSlots[slot].frameReader, nullptr);
    EXPECT_EQ(videoDecodeCounts().drawContexts, 0);
    EXPECT_EQ(openVideos, 1);
}

TEST_F(VideoTest, AnUnknownCodecHasASizeButNoReader) {
    AviStreamSpec video{"vids", "ZZZZ", bitmapFormat(8, 4, 24, 0x5A5A5A5A, {}), {Bytes(96, 0x11)}, {}, 8, 4};
    const int slot = openVideo(write("unknown.avi", aviFile({video})).c_str());
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(openVideoStream(slot), 2);
    EXPECT_EQ(videoFrameWidth(slot), 8);
    EXPECT_EQ(videoFrameHeight(slot), 4);
    EXPECT_EQ(videoSlots[slot].drawContext, nullptr);
    EXPECT_EQ(videoDecodeCounts().drawContexts, 0);
}

// Hand-written clips of 8 x 4 pixels: the colour of each pixel of each frame
// is known exactly.
constexpr std::uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF, white = 0xFFFFFF, black = 0;
const std::vector<std::uint32_t> palette = {black, red, green, blue, white};

struct HandClip {
    const char* name;
    AviStreamSpec stream;
    std::function<std::uint32_t(int frame, int x, int y)> expected;  // frame as numbered in the index
};

// Rows of RLE data are stored bottom-up: row 0 is the frame's last.
HandClip rle8Clip() {
    Bytes full;  // left half red, right half green
    for (int row = 0; row < 4; ++row)
        full.insert(full.end(), {4, 1, 4, 2, 0, 0});
    full.insert(full.end(), {0, 1});
    const Bytes delta = {0, 2, 2, 1, 2, 3, 0, 1};           // move to (2, row 1), two blue pixels
    Bytes absolute = {0, 8, 0, 1, 2, 3, 4, 3, 2, 1, 0, 0};  // row 0 literally, then end of line
    for (int row = 1; row < 4; ++row)
        absolute.insert(absolute.end(), {8, 4, 0, 0});
    absolute.insert(absolute.end(), {0, 1});
    AviStreamSpec stream{"vids",
                         "mrle",
                         bitmapFormat(8, 4, 8, BI_RLE8, palette),
                         {full, delta, {}, absolute},
                         {true, false, false, true},
                         8,
                         4};
    return {"rle8", stream, [](int frame, int x, int y) -> std::uint32_t {
                if (frame == 3)
                    return y == 3 ? palette[std::vector<int>{0, 1, 2, 3, 4, 3, 2, 1}[x]] : white;
                if ((frame == 1 || frame == 2) && y == 2 && (x == 2 || x == 3))
                    return blue;
                return x < 4 ? red : green;
            }};
}

HandClip rle4Clip() {
    Bytes alternating;  // red, green, red, green ...
    for (int row = 0; row < 4; ++row)
        alternating.insert(alternating.end(), {8, 0x12, 0, 0});
    alternating.insert(alternating.end(), {0, 1});
    Bytes absolute;  // blue, white, blue, white ... in literal nibbles
    for (int row = 0; row < 4; ++row)
        absolute.insert(absolute.end(), {0, 8, 0x34, 0x34, 0x34, 0x34, 0, 0});
    absolute.insert(absolute.end(), {0, 1});
    AviStreamSpec stream{"vids", "mrle", bitmapFormat(8, 4, 4, BI_RLE4, palette), {alternating, absolute}, {},
                         8,      4};
    return {"rle4", stream, [](int frame, int x, int) -> std::uint32_t {
                if (frame == 0)
                    return x % 2 ? green : red;
                return x % 2 ? white : blue;
            }};
}

// Uncompressed frames: pixel (x, y) of frame k has red 30x, green 60y, blue 80k.
std::uint32_t rawColour(int frame, int x, int y) {
    return (30u * x) << 16 | (60u * y) << 8 | (80u * frame);
}

HandClip rawClip(const char* name, int width, int bits, bool topDown) {
    const int height = 4;
    const int rowBytes = (width * bits + 31) / 32 * 4;
    std::vector<Bytes> chunks;
    for (int frame = 0; frame < 3; ++frame) {
        Bytes chunk(static_cast<std::size_t>(rowBytes * height), 0);
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = chunk.data() + (topDown ? y : height - 1 - y) * rowBytes;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t colour = rawColour(frame, x, y);
                if (bits == 8) {
                    row[x] = static_cast<std::uint8_t>((x + y + frame) % 5);
                } else if (bits == 16) {
                    const std::uint32_t pixel =
                        ((colour >> 19) & 31) << 10 | ((colour >> 11) & 31) << 5 | ((colour >> 3) & 31);
                    row[2 * x] = static_cast<std::uint8_t>(pixel);
                    row[2 * x + 1] = static_cast<std::uint8_t>(pixel >> 8);
                } else {
                    const int step = bits / 8;
                    row[step * x] = static_cast<std::uint8_t>(colour);
                    row[step * x + 1] = static_cast<std::uint8_t>(colour >> 8);
                    row[step * x + 2] = static_cast<std::uint8_t>(colour >> 16);
                }
            }
        }
        chunks.push_back(chunk);
    }
    AviStreamSpec stream{"vids",
                         "DIB ",
                         bitmapFormat(width, topDown ? -height : height, static_cast<std::uint16_t>(bits),
                                      BI_RGB, bits == 8 ? palette : std::vector<std::uint32_t>{}),
                         chunks,
                         {},
                         width,
                         height};
    return {name, stream, [bits](int frame, int x, int y) -> std::uint32_t {
                if (bits == 8)
                    return palette[(x + y + frame) % 5];
                return rawColour(frame, x, y);
            }};
}

// RGB555 keeps five bits per channel; the lowest three are lost.
int handTolerance(const std::string& name) {
    return name == "raw16" ? 7 : 0;
}

void PrintTo(const HandClip& clip, std::ostream* out) {
    *out << clip.name;
}

class HandClipTest : public VideoTest, public ::testing::WithParamInterface<HandClip> {};

TEST_P(HandClipTest, DeliversExactPixels) {
    const HandClip& clip = GetParam();
    const int slot = openReady(write(std::string(clip.name) + ".avi", aviFile({clip.stream})));
    ASSERT_EQ(slot, 0);
    const int width = clip.stream.width;
    const int height = clip.stream.height;
    EXPECT_EQ(videoFrameWidth(slot), width);
    EXPECT_EQ(videoFrameHeight(slot), height);
    const long length = static_cast<long>(clip.stream.chunks.size());
    EXPECT_EQ(videoSlots[slot].endFrame, length);
    std::vector<long> positions;
    for (long position = 0; position < length; ++position)
        positions.push_back(position);
    positions.push_back(0);
    positions.push_back(length - 1);
    for (long position : positions) {
        const BITMAPINFOHEADER* frame = frameOf(slot, position);
        ASSERT_NE(frame, nullptr) << position;
        ASSERT_EQ(frame->biWidth, width);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_LE(
                    channelDifference(dibPixel(frame, x, y), clip.expected(static_cast<int>(position), x, y)),
                    handTolerance(clip.name))
                    << clip.name << " position " << position << " pixel " << x << "," << y << " is "
                    << std::hex << dibPixel(frame, x, y);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HandClipTest,
                         ::testing::Values(rle8Clip(), rle4Clip(), rawClip("raw8", 8, 8, false),
                                           rawClip("raw16", 8, 16, false), rawClip("raw24", 6, 24, false),
                                           rawClip("raw24topdown", 6, 24, true),
                                           rawClip("raw32", 8, 32, false),
                                           rawClip("raw32topdown", 8, 32, true)),
                         [](const auto& info) { return std::string(info.param.name); });

// A memory drawing context with its own bitmap, filled with a marker colour.
struct Canvas {
    static constexpr std::uint32_t marker = 0x123456;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HGDIOBJ previous;

    Canvas(int width, int height) {
        bitmap = CreateCompatibleBitmap(dc, width, height);
        previous = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
        RECT all{0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    std::uint32_t at(int x, int y) const {
        const FrameView view = memoryDcPixels(dc);
        return view.pixels[y * view.stride + x] & 0xFFFFFF;
    }
};

class VideoDrawTest : public VideoTest {
  protected:
    void SetUp() override {
        VideoTest::SetUp();
        startHeadless(HeadlessDisplay{});
        const HandClip clip = rawClip("raw32", 8, 32, false);
        expected = clip.expected;
        slot = openReady(write("raw32.avi", aviFile({clip.stream})));
        ASSERT_EQ(slot, 0);
    }
    int slot = -1;
    std::function<std::uint32_t(int, int, int)> expected;
};

// The whole 8 x 4 frame doubled into a 16 x 8 rectangle at (3, 2).
TEST_F(VideoDrawTest, StretchesTheWholeFrameIntoTheRectangle) {
    Canvas canvas(20, 12);
    drawVideoFrame(canvas.dc, 3, 2, 16, 8, 0.0f, slot);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(canvas.at(3 + x, 2 + y), expected(0, x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(canvas.at(2, 2), Canvas::marker);
    EXPECT_EQ(canvas.at(19, 10), Canvas::marker);
    EXPECT_EQ(canvas.at(3, 1), Canvas::marker);
}

// Three frames: fraction 0.5 is frame 1, and fraction 1 (the end) keeps the last frame.
TEST_F(VideoDrawTest, TheFractionChoosesTheFrame) {
    Canvas canvas(8, 4);
    const std::pair<float, int> cases[] = {{0.0f, 0},    {0.34f, 1}, {0.5f, 1},
                                           {0.9999f, 2}, {1.0f, 2},  {0.0f, 0}};
    for (const auto& [fraction, frame] : cases) {
        drawVideoFrame(canvas.dc, 0, 0, 8, 4, fraction, slot);
        EXPECT_EQ(canvas.at(5, 3), expected(frame, 5, 3)) << fraction;
    }
}

// The source rectangle counts from the frame's top-left corner.
TEST_F(VideoDrawTest, DrawsAPartOfTheFrame) {
    Canvas canvas(8, 8);
    drawVideoFramePart(canvas.dc, 1, 1, 4, 4, 5, 1, 2, 2, 0.5f, slot);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(canvas.at(1 + x, 1 + y), expected(1, 5 + x / 2, 1 + y / 2)) << x << "," << y;
    EXPECT_EQ(canvas.at(0, 0), Canvas::marker);
    EXPECT_EQ(canvas.at(5, 5), Canvas::marker);
}

TEST_F(VideoDrawTest, SlotsWithoutAReaderDrawNothing) {
    const int audio = openVideo(madePath("audioonly.avi").c_str());
    ASSERT_EQ(audio, 1);
    EXPECT_EQ(openVideoStream(audio), 1);
    AviStreamSpec unknownStream{"vids", "ZZZZ", bitmapFormat(8, 4, 24, 0x5A5A5A5A, {}), {Bytes(96, 0x11)}, {},
                                8,      4};
    const int unknown = openVideo(write("unknown.avi", aviFile({unknownStream})).c_str());
    ASSERT_EQ(unknown, 2);
    EXPECT_EQ(openVideoStream(unknown), 2);
    Canvas canvas(8, 4);
    for (int failed : {audio, unknown}) {
        drawVideoFrame(canvas.dc, 0, 0, 8, 4, 0.5f, failed);
        drawVideoFramePart(canvas.dc, 0, 0, 8, 4, 0, 0, 4, 2, 0.5f, failed);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(canvas.at(x, y), Canvas::marker);
}

}  // namespace
