// The show packer's converters on a table of inputs made by make_fixtures.sh:
// each picture format, orientation and colour kind comes out upright with its
// colours, as the player's own decoder shows it; each video plays through the
// player's own video code, moving; each sound is a WAV that Windows plays;
// and every refusal names the file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../../../show/showtest.h"
#include "../../../support/aviwriter.h"
#include "picture/decoder.h"
#include "platform/linux/convert/convert.h"
#include "platform/linux/convert/plainjpeg.h"
#include "platform/linux/convert/service.h"
#include "platform/linux/kernel/plugins.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"
#include "playback/video.h"

namespace fs = std::filesystem;

namespace {

std::string fixture(const std::string& name) {
    return std::string(std::getenv("VELLUMINE_TEST_DATA")) + "/fixtures/" + name;
}

// Where a failing case leaves what it made, to be looked at.
std::string keptFile(const std::string& name) {
    return std::string(std::getenv("VELLUMINE_TEST_DATA")) + "/failed-" + name;
}

struct Rgb {
    int red, green, blue;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

constexpr Rgb red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
constexpr Rgb halfGreen{0, 128, 0}, halfWhite{128, 128, 128};
// The quadrants of the fixtures' picture, upright: top left, top right,
// bottom left, bottom right.
using Quadrants = std::array<Rgb, 4>;
constexpr Quadrants upright{red, green, blue, white};

// A picture as the player shows it: decoded by the player's decoder to 236
// colours, then looked up in its colour table.
struct ShownPicture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // top-down

    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    Quadrants quadrants() const {
        return {at(width / 4, height / 4), at(3 * width / 4, height / 4), at(width / 4, 3 * height / 4),
                at(3 * width / 4, 3 * height / 4)};
    }
};

bool showPicture(const Bytes& jpeg, const std::string& path, ShownPicture& shown) {
    writeBytes(path, jpeg);
    auto slide = std::make_unique<SlideRecord>();
    std::snprintf(slide->mediaPath, sizeof slide->mediaPath, "%s", path.c_str());
    setMessageBoxMode(MessageBoxMode::standardError);
    const bool decoded = decodePicture(*slide) == 1;
    fs::remove(path);
    if (!decoded)
        return false;
    const BITMAPINFOHEADER& header = slide->pictureHeader;
    shown.width = header.biWidth;
    shown.height = header.biHeight;
    const int stride = (shown.width + 3) & ~3;
    shown.pixels.clear();
    for (int y = 0; y < shown.height; ++y) {
        const std::uint8_t* row = slide->pixels + static_cast<std::size_t>(shown.height - 1 - y) * stride;
        for (int x = 0; x < shown.width; ++x) {
            const RGBQUAD& colour = slide->colourTable[row[x]];
            shown.pixels.push_back({colour.rgbRed, colour.rgbGreen, colour.rgbBlue});
        }
    }
    DeleteObject(slide->picturePalette);
    std::free(slide->pixels);
    return true;
}

// What the show embeds for the medium of the file at path: the file itself
// when unchanged (the converter then holds no copy), else the converted bytes.
Bytes embeddedBytes(const EmbeddedMedium& medium, const std::string& path) {
    if (!medium.unchanged) {
        EXPECT_EQ(medium.size, medium.bytes.size());
        return medium.bytes;
    }
    EXPECT_TRUE(medium.bytes.empty());
    EXPECT_EQ(medium.size, fs::file_size(path));
    return readBytes(path);
}

class ConvertTest : public ::testing::Test {
  protected:
    PrivateTempDir work{false};
};

TEST_F(ConvertTest, PicturesComeOutUprightInTheirColoursAsThePlayerShowsThem) {
    struct Case {
        const char* file;
        bool unchanged;  // embedded byte for byte
        int width, height;
        Quadrants colours;
        ConvertOptions options = {};
    };
    const Case cases[] = {
        {"baseline.jpg", true, 64, 48, upright},
        {"progressive.jpg", true, 64, 48, upright},
        {"srgb-profile.jpg", true, 64, 48, upright},
        {"orientation1.jpg", true, 64, 48, upright},
        {"orientation2.jpg", false, 64, 48, upright},
        {"orientation3.jpg", false, 64, 48, upright},
        {"orientation4.jpg", false, 64, 48, upright},
        {"orientation5.jpg", false, 64, 48, upright},
        {"orientation6.jpg", false, 64, 48, upright},
        {"orientation7.jpg", false, 64, 48, upright},
        {"orientation8.jpg", false, 64, 48, upright},
        // In its own colours Display P3 green is about (117, 251, 76).
        {"p3-profile.jpg", false, 64, 48, upright},
        {"cmyk.jpg", false, 64, 48, upright},
        {"png.png", false, 64, 48, upright},
        {"webp.webp", false, 64, 48, upright},
        {"tiff.tif", false, 64, 48, upright},
        {"bmp.bmp", false, 64, 48, upright},
        {"heic.heic", false, 64, 48, upright},
        {"avif.avif", false, 64, 48, upright},
        {"animated.gif", false, 64, 48, upright},
        // Sixteen bits with the right half at half opacity, onto black.
        {"alpha16.png", false, 64, 48, {red, halfGreen, blue, halfWhite}},
        // Shrunk to the limit, keeping the shape; never enlarged.
        {"png.png", false, 32, 24, upright, {32, 32, false}},
        {"baseline.jpg", false, 40, 30, upright, {40, 100, false}},
        {"baseline.jpg", true, 64, 48, upright, {1000, 1000, false}},
        {"orientation6.jpg", false, 32, 24, upright, {32, 24, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " within " + std::to_string(c.options.maxWidth) + "x" +
                     std::to_string(c.options.maxHeight));
        const EmbeddedMedium medium = embedMedium(fixture(c.file), MediumUse::slideMedia, c.options);
        ASSERT_TRUE(medium.ok) << medium.error;
        EXPECT_EQ(medium.kind, EmbeddedKind::jpeg);
        EXPECT_EQ(medium.unchanged, c.unchanged);
        const Bytes embedded = embeddedBytes(medium, fixture(c.file));
        if (c.unchanged) {
            EXPECT_TRUE(medium.notes.empty());
        } else {
            ASSERT_EQ(medium.notes.size(), 1u);
            EXPECT_NE(medium.notes[0].find(c.file), std::string::npos) << medium.notes[0];
            // Baseline: a start-of-frame 0 marker, and no progressive one.
            const std::string text(embedded.begin(), embedded.end());
            EXPECT_NE(text.find("\xFF\xC0"), std::string::npos);
            EXPECT_EQ(text.find("\xFF\xC2"), std::string::npos);
        }
        ShownPicture shown;
        ASSERT_TRUE(showPicture(embedded, work.file("shown.jpg"), shown));
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
        const Quadrants seen = shown.quadrants();
        bool right = shown.width == c.width && shown.height == c.height;
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(near(seen[i], c.colours[i], 24))
                << "quadrant " << i << ": " << seen[i] << ", expected " << c.colours[i];
            right = right && near(seen[i], c.colours[i], 24);
        }
        if (!right) {
            writeBytes(keptFile(std::string("converted-") + c.file + ".jpg"), embedded);
            ADD_FAILURE() << "kept as " << keptFile(std::string("converted-") + c.file + ".jpg") << " beside "
                          << fixture("quadrants.png");
        }
    }
}

// A JPEG taken as it is without the plugin (its header and data checked with
// the JPEG library alone) is one the plugin too takes as it is, for every
// fixture and layout; the common ones are taken so, and a file the JPEG
// library finds anything wrong with is left to the plugin. What is told of
// a JPEG without the plugin is what the plugin tells.
TEST_F(ConvertTest, AJpegTakenAsItIsWithoutThePluginIsOneThePluginTakesAsItIs) {
    const auto* plugin = platform::pluginTable<platform::ConvertService>("convert.so", "vellumineConvertService",
                                                                         "the converters' tests");
    ASSERT_NE(plugin, nullptr);
    Bytes cut = readBytes(fixture("noise.jpg"));
    cut.resize(cut.size() / 2);
    writeBytes(work.file("cut.jpg"), cut);
    // Bytes of its data changed, and a restart marker where the picture has
    // none: whatever the noise's bytes (the fixture is new at each build),
    // the JPEG library says the data is corrupt.
    Bytes flipped = readBytes(fixture("noise.jpg"));
    for (std::size_t i = flipped.size() / 2; i < flipped.size() / 2 + 64; ++i)
        flipped[i] = static_cast<std::uint8_t>(flipped[i] ^ 0x5A);
    flipped[flipped.size() / 2 + 64] = 0xFF;
    flipped[flipped.size() / 2 + 65] = 0xD3;
    writeBytes(work.file("flipped.jpg"), flipped);

    ConvertOptions small;
    small.maxWidth = small.maxHeight = 32;
    ConvertOptions screen;  // a folder's default layout: the small fixtures are enlarged
    screen.screenWidth = 1920;
    screen.screenHeight = 1080;
    ConvertOptions fitting = screen;  // a screen that takes 64x48 as it is
    fitting.screenWidth = 80;
    fitting.screenHeight = 48;
    ConvertOptions fittingBlur = fitting;
    fittingBlur.blurFill = true;

    std::vector<std::string> files = {work.file("cut.jpg"), work.file("flipped.jpg")};
    for (const auto& entry : fs::directory_iterator(fixture("")))
        if (entry.path().extension() == ".jpg")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        for (const ConvertOptions& options : {ConvertOptions{}, small, screen, fitting, fittingBlur}) {
            SCOPED_TRACE(file + " within " + std::to_string(options.maxWidth) + "x" +
                         std::to_string(options.maxHeight) + " on " + std::to_string(options.screenWidth) + "x" +
                         std::to_string(options.screenHeight));
            const std::optional<EmbeddedMedium> plain = embedPlainJpeg(file, MediumUse::slideMedia, options);
            if (!plain)
                continue;
            const EmbeddedMedium byPlugin = plugin->embed(file, MediumUse::slideMedia, options);
            EXPECT_TRUE(byPlugin.ok) << byPlugin.error;
            EXPECT_TRUE(byPlugin.unchanged);
            EXPECT_EQ(byPlugin.size, plain->size);
            EXPECT_TRUE(plain->ok && plain->unchanged && plain->notes.empty() && plain->warnings.empty());
        }
        if (const std::optional<MediumFacts> told = tellPlainJpeg(file)) {
            SCOPED_TRACE(file);
            const MediumFacts byPlugin = plugin->tell(file);
            EXPECT_EQ(byPlugin.content, MediumContent::picture);
            EXPECT_EQ(byPlugin.refusal, told->refusal);
        }
    }
    for (const char* common : {"baseline.jpg", "progressive.jpg", "orientation1.jpg", "grey.jpg", "noise.jpg"}) {
        SCOPED_TRACE(common);
        EXPECT_TRUE(embedPlainJpeg(fixture(common), MediumUse::slideMedia, {}));
        EXPECT_TRUE(embedPlainJpeg(fixture(common), MediumUse::logo, {}));
        EXPECT_FALSE(embedPlainJpeg(fixture(common), MediumUse::sound, {}));
    }
    EXPECT_TRUE(embedPlainJpeg(fixture("baseline.jpg"), MediumUse::slideMedia, fitting));
    EXPECT_FALSE(embedPlainJpeg(fixture("baseline.jpg"), MediumUse::slideMedia, screen));
    EXPECT_FALSE(embedPlainJpeg(fixture("baseline.jpg"), MediumUse::slideMedia, small));
    for (const char* other : {"orientation6.jpg", "p3-profile.jpg", "cmyk.jpg", "truncated.jpg"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(embedPlainJpeg(fixture(other), MediumUse::slideMedia, {}));
    }
    EXPECT_FALSE(embedPlainJpeg(work.file("cut.jpg"), MediumUse::slideMedia, {}));
    EXPECT_FALSE(embedPlainJpeg(work.file("flipped.jpg"), MediumUse::slideMedia, {}));
}

TEST_F(ConvertTest, AGreyJpegStaysGrey) {
    const EmbeddedMedium medium = embedMedium(fixture("grey.jpg"), MediumUse::logo, {});
    ASSERT_TRUE(medium.ok) << medium.error;
    EXPECT_TRUE(medium.unchanged);
    ShownPicture shown;
    ASSERT_TRUE(showPicture(embeddedBytes(medium, fixture("grey.jpg")), work.file("shown.jpg"), shown));
    for (const Rgb& colour : shown.quadrants()) {
        EXPECT_EQ(colour.red, colour.green);
        EXPECT_EQ(colour.green, colour.blue);
    }
}

// A video as the player opens and reads it (the Linux side decodes through
// FFmpeg; the compression field is what Windows picks its codec by).
struct PlayedVideo {
    std::string compression;  // the format's biCompression as four characters, or a number
    int bitCount = 0;
    int width = 0;
    int height = 0;
    long frames = 0;
    std::vector<std::vector<std::uint32_t>> pixels;  // top-down 0x00RRGGBB: first, middle and last frame
};

std::string compressionOf(const Bytes& avi, int& bitCount) {
    const std::string text(avi.begin(), avi.end());
    const std::size_t strf = text.find("strf");
    if (strf == std::string::npos || strf + 28 > avi.size())
        return "?";
    bitCount = avi[strf + 22] | avi[strf + 23] << 8;
    const std::string fourcc = text.substr(strf + 24, 4);
    if (fourcc[0] >= ' ')
        return fourcc;
    return std::to_string(static_cast<unsigned char>(fourcc[0]));
}

bool playVideo(const Bytes& avi, const std::string& path, PlayedVideo& played) {
    writeBytes(path, avi);
    played.compression = compressionOf(avi, played.bitCount);
    const int slot = openVideo(path.c_str());
    bool ok = slot >= 0 && openVideoStream(slot) == 0;
    if (ok) {
        const VideoSlot& video = videoSlots[slot];
        played.width = videoFrameWidth(slot);
        played.height = videoFrameHeight(slot);
        played.frames = video.endFrame - video.firstFrame;
        for (long position : {0L, played.frames / 2, played.frames - 1}) {
            const auto* header = static_cast<const BITMAPINFOHEADER*>(
                AVIStreamGetFrame(video.frameReader, video.firstFrame + position));
            ok = ok && header && header->biBitCount == 32;
            if (!ok)
                break;
            const auto* bits = reinterpret_cast<const std::uint32_t*>(header + 1);
            const int height = std::abs(header->biHeight);
            std::vector<std::uint32_t> frame;
            for (int y = 0; y < height; ++y) {
                const int row = header->biHeight < 0 ? y : height - 1 - y;
                for (int x = 0; x < header->biWidth; ++x)
                    frame.push_back(bits[row * header->biWidth + x] & 0xFFFFFF);
            }
            played.pixels.push_back(frame);
        }
    }
    while (openVideos > 0)
        closeVideo();
    fs::remove(path);
    return ok;
}

int brightness(std::uint32_t pixel) {
    return static_cast<int>((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3;
}

// The share of pixels that are not black.
double litShare(const std::vector<std::uint32_t>& frame) {
    std::size_t lit = 0;
    for (std::uint32_t pixel : frame)
        lit += brightness(pixel) > 24;
    return frame.empty() ? 0.0 : static_cast<double>(lit) / frame.size();
}

// The share of pixels that changed by more than a little.
double changedShare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        changed += std::abs(brightness(a[i]) - brightness(b[i])) > 16;
    return a.empty() ? 0.0 : static_cast<double>(changed) / a.size();
}

// An 8-bit RLE clip (BI_RLE8): frames of one palette colour each.
Bytes rleClip() {
    AviStreamSpec stream{"vids", "mrle", bitmapFormat(16, 8, 8, 1, {0x000000, 0xE04020, 0x20A0E0}), {}, {},
                         16,     8};
    for (int frame = 0; frame < 10; ++frame) {
        Bytes chunk;
        for (int row = 0; row < 8; ++row)
            chunk.insert(chunk.end(), {16, static_cast<std::uint8_t>(1 + frame % 2), 0, 0});
        chunk.back() = 1;  // the last end of line is the end of the picture
        stream.chunks.push_back(chunk);
    }
    return aviFile({stream});
}

TEST_F(ConvertTest, VideosPlayInACodecWindowsShipsAndMove) {
    writeBytes(work.file("rle.avi"), rleClip());
    struct Case {
        std::string file;
        bool unchanged;
        std::string compression;  // what the embedded AVI holds
        int width, height;
        long frames;
        bool soundDropped;
        ConvertOptions options = {};
    };
    const Case cases[] = {
        // Windows' own codecs stay as they are.
        {fixture("msvideo1.avi"), true, "MSVC", 160, 120, 30, false},
        {fixture("cinepak.avi"), true, "cvid", 160, 120, 30, false},
        {fixture("raw.avi"), true, "0", 160, 120, 30, false},
        {work.file("rle.avi"), true, "1", 16, 8, 10, false},
        // Anything else becomes MS Video 1, every frame kept.
        {fixture("mpeg4.avi"), false, "MSVC", 160, 120, 30, true},
        {fixture("mp4.mp4"), false, "MSVC", 160, 120, 30, true},
        {fixture("mov.mov"), false, "MSVC", 160, 120, 30, true},
        {fixture("mkv.mkv"), false, "MSVC", 160, 120, 30, true},
        {fixture("webm.webm"), false, "MSVC", 160, 120, 30, true},
        // Within the frame-size limit, with square pixels, at most 30 frames a second.
        {fixture("fullhd.mp4"), false, "MSVC", 1024, 576, 10, false},
        {fixture("wide-pixels.mp4"), false, "MSVC", 160, 120, 10, false},
        {fixture("sixty.mp4"), false, "MSVC", 160, 120, 30, false},
        // Kept in its codec when asked.
        {fixture("mpeg4.avi"), true, "FMP4", 160, 120, 30, false, {0, 0, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.options.keepCodecs ? " with --keep-codecs" : ""));
        const EmbeddedMedium medium = embedMedium(c.file, MediumUse::slideMedia, c.options);
        ASSERT_TRUE(medium.ok) << medium.error;
        EXPECT_EQ(medium.kind, EmbeddedKind::avi);
        EXPECT_EQ(medium.unchanged, c.unchanged);
        const Bytes embedded = embeddedBytes(medium, c.file);
        bool dropped = false;
        for (const std::string& note : medium.notes)
            dropped = dropped || note.find("sound is dropped") != std::string::npos;
        EXPECT_EQ(dropped, c.soundDropped);

        PlayedVideo played;
        ASSERT_TRUE(playVideo(embedded, work.file("played.avi"), played));
        EXPECT_EQ(played.compression, c.compression);
        EXPECT_EQ(played.width, c.width);
        EXPECT_EQ(played.height, c.height);
        EXPECT_EQ(played.frames, c.frames);
        if (c.compression == "MSVC") {
            EXPECT_EQ(played.bitCount, 16);
        }
        ASSERT_EQ(played.pixels.size(), 3u);
        for (const auto& frame : played.pixels)
            EXPECT_GT(litShare(frame), 0.5) << "a frame is mostly black";
        EXPECT_GT(changedShare(played.pixels[0], played.pixels[1]), 0.05) << "the video does not move";
        if (!c.unchanged &&
            (changedShare(played.pixels[0], played.pixels[1]) <= 0.05 || litShare(played.pixels[1]) <= 0.5)) {
            writeBytes(keptFile(fs::path(c.file).filename().string() + ".avi"), embedded);
            ADD_FAILURE() << "kept as " << keptFile(fs::path(c.file).filename().string() + ".avi");
        }
    }
}

TEST_F(ConvertTest, KeepingAnotherCodecWarnsThatWindowsShowsNothing) {
    const EmbeddedMedium medium = embedMedium(fixture("mpeg4.avi"), MediumUse::slideMedia, {0, 0, true});
    ASSERT_TRUE(medium.ok) << medium.error;
    ASSERT_EQ(medium.warnings.size(), 1u);
    EXPECT_NE(medium.warnings[0].find("mpeg4.avi"), std::string::npos) << medium.warnings[0];
    EXPECT_NE(medium.warnings[0].find("MPEG-4 part 2"), std::string::npos) << medium.warnings[0];
    EXPECT_NE(medium.warnings[0].find("Windows"), std::string::npos) << medium.warnings[0];
    for (const char* file : {"msvideo1.avi", "cinepak.avi"})
        EXPECT_TRUE(embedMedium(fixture(file), MediumUse::slideMedia, {0, 0, true}).warnings.empty()) << file;
}

TEST_F(ConvertTest, ATurnedPhoneVideoStandsUpright) {
    const EmbeddedMedium medium = embedMedium(fixture("turned.mp4"), MediumUse::slideMedia, {});
    ASSERT_TRUE(medium.ok) << medium.error;
    PlayedVideo played;
    ASSERT_TRUE(playVideo(medium.bytes, work.file("played.avi"), played));
    ASSERT_EQ(played.width, 64);
    ASSERT_EQ(played.height, 48);
    const auto& frame = played.pixels[0];
    auto at = [&](int x, int y) {
        const std::uint32_t pixel = frame[static_cast<std::size_t>(y) * 64 + x];
        return Rgb{static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
                   static_cast<int>(pixel & 0xFF)};
    };
    const Quadrants seen{at(16, 12), at(48, 12), at(16, 36), at(48, 36)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(seen[i], upright[i], 40)) << "quadrant " << i << ": " << seen[i];
}

struct WavFormat {
    int tag = 0, channels = 0, rate = 0, bits = 0;
    std::size_t dataSize = 0;
    double rms = 0;
};

std::uint32_t le(const Bytes& b, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | b[at + i];
    return value;
}

// The format of a canonical 44-byte-header WAV, and the loudness of its
// 16-bit samples.
WavFormat wavFormat(const Bytes& wav) {
    WavFormat format;
    if (wav.size() < 44 || std::memcmp(wav.data(), "RIFF", 4) || std::memcmp(wav.data() + 8, "WAVEfmt ", 8) ||
        std::memcmp(wav.data() + 36, "data", 4))
        return format;
    format.tag = static_cast<int>(le(wav, 20, 2));
    format.channels = static_cast<int>(le(wav, 22, 2));
    format.rate = static_cast<int>(le(wav, 24, 4));
    format.bits = static_cast<int>(le(wav, 34, 2));
    format.dataSize = le(wav, 40, 4);
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t at = 44; at + 1 < wav.size(); at += 2, ++count) {
        const double sample = static_cast<std::int16_t>(le(wav, at, 2));
        sum += sample * sample;
    }
    format.rms = count ? std::sqrt(sum / count) : 0;
    return format;
}

TEST_F(ConvertTest, SoundsBecomeWavsThatWindowsPlays) {
    struct Case {
        const char* file;
        bool unchanged;
        int channels, rate;
    };
    const Case cases[] = {
        {"pcm8.wav", true, 1, 22050},      {"pcm16.wav", true, 2, 22050},    {"msadpcm.wav", true, 1, 22050},
        {"imaadpcm.wav", true, 1, 22050},  {"float.wav", false, 1, 22050},   {"pcm24.wav", false, 1, 22050},
        {"surround.wav", false, 2, 22050}, {"mp3.mp3", false, 1, 22050},     {"covered.mp3", false, 1, 22050},
        {"ogg.ogg", false, 1, 22050},      {"flac.flac", false, 1, 22050},   {"opus.opus", false, 1, 48000},
        {"m4a.m4a", false, 1, 22050},      {"hirate.flac", false, 1, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const EmbeddedMedium medium = embedMedium(fixture(c.file), MediumUse::sound, {});
        ASSERT_TRUE(medium.ok) << medium.error;
        EXPECT_EQ(medium.kind, EmbeddedKind::wav);
        EXPECT_EQ(medium.unchanged, c.unchanged);
        const Bytes embedded = embeddedBytes(medium, fixture(c.file));
        if (c.unchanged)
            continue;
        const WavFormat format = wavFormat(embedded);
        EXPECT_EQ(format.tag, 1);
        EXPECT_EQ(format.bits, 16);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.rate, c.rate);
        EXPECT_EQ(format.dataSize, embedded.size() - 44);
        // One second of a tone at an eighth of full scale: an RMS of about
        // 2900, less where six channels were mixed down to two.
        const double seconds = static_cast<double>(format.dataSize) / (format.rate * format.channels * 2);
        EXPECT_GT(seconds, 0.95);
        EXPECT_LT(seconds, 1.1);
        EXPECT_GT(format.rms, 500);
        EXPECT_LT(format.rms, 4000);
    }
}

TEST_F(ConvertTest, MusicStaysMidi) {
    const EmbeddedMedium medium = embedMedium(fixture("tune.mid"), MediumUse::music, {});
    ASSERT_TRUE(medium.ok) << medium.error;
    EXPECT_EQ(medium.kind, EmbeddedKind::midi);
    EXPECT_TRUE(medium.unchanged);
    EXPECT_TRUE(medium.bytes.empty());
    EXPECT_EQ(medium.size, fs::file_size(fixture("tune.mid")));
}

TEST_F(ConvertTest, RefusalsNameTheFileAndSayWhy) {
    fs::create_directory(work.file("folder"));
    struct Case {
        std::string path;
        MediumUse use;
        const char* why;
    };
    const Case cases[] = {
        {fixture("empty.jpg"), MediumUse::slideMedia, "is empty"},
        {fixture("truncated.jpg"), MediumUse::slideMedia, "cannot be read as a JPEG picture"},
        {fixture("truncated-turned.jpg"), MediumUse::slideMedia, "cannot be read as a JPEG picture"},
        {fixture("truncated.png"), MediumUse::slideMedia, "cannot be read as a PNG picture"},
        {fixture("corrupt.png"), MediumUse::slideMedia, "cannot be read as a PNG picture"},
        {fixture("text.jpg"), MediumUse::slideMedia, "is of no known type"},
        {work.file("absent.png"), MediumUse::slideMedia, "cannot be read: No such file"},
        {work.file("folder"), MediumUse::slideMedia, "is not a file"},
        {fixture("pcm16.wav"), MediumUse::slideMedia,
         "is a sound, but a slide's media must be a picture or a video"},
        {fixture("tune.mid"), MediumUse::slideMedia, "is MIDI music, but a slide's media must be"},
        {fixture("mp4.mp4"), MediumUse::logo, "is a video, but the logo must be a picture"},
        {fixture("png.png"), MediumUse::sound, "is a picture, but a sound must be"},
        {fixture("tune.mid"), MediumUse::sound, "is MIDI music, but a sound must be"},
        {fixture("mp3.mp3"), MediumUse::music, "the music must be a MIDI file"},
        {fixture("mp3.mp3"), MediumUse::music, "background sound instead"},
        {fixture("png.png"), MediumUse::music, "the music must be a MIDI file"},
        {fixture("text.jpg"), MediumUse::music, "is not a MIDI file"},
        // Files that name other files, and text: never read as media.
        {fixture("playlist.m3u8"), MediumUse::slideMedia,
         "is of no known type: it is no picture, video or sound that can be read (FFmpeg reads it as Apple "
         "HTTP Live Streaming, which a show does not take)"},
        {fixture("list.ffconcat"), MediumUse::slideMedia, "(FFmpeg reads it as Virtual concatenation script"},
        {fixture("notes.txt"), MediumUse::slideMedia, "is of no known type"},
        {fixture("readme.nfo"), MediumUse::slideMedia, "is of no known type"},
        {fixture("playlist.m3u8"), MediumUse::sound, "is of no known type"},
        // The limits, from the header and from the frames as they come.
        {fixture("huge-header.jpg"), MediumUse::slideMedia,
         "is a picture of 20000x20000 (400 million pixels); a picture may have at most 200 million"},
        {fixture("huge-progressive.jpg"), MediumUse::slideMedia,
         "is a progressive JPEG of 12000x12000 (144 million pixels), which is decoded whole; a progressive "
         "JPEG of its colour sampling may have at most"},
        {fixture("hour-gap.mkv"), MediumUse::slideMedia,
         "is a video of 3600 s; a video may last at most 10 minutes"},
        {fixture("short-header.mkv"), MediumUse::slideMedia,
         "cannot be converted to an AVI video: it has a frame at 3600 s; a video may last at most 10 minutes"},
        {fixture("wide-frames.mkv"), MediumUse::slideMedia,
         "is a video of 8208x16 frames; a video's frames may be at most 8192x8192"},
        {fixture("over-hour.flac"), MediumUse::sound, "is a sound of 3601 s; a sound may last at most 1 hour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const EmbeddedMedium medium = embedMedium(c.path, c.use, {});
        EXPECT_FALSE(medium.ok);
        EXPECT_TRUE(medium.bytes.empty());
        EXPECT_EQ(medium.error.find(c.path), 0u) << medium.error;
        EXPECT_NE(medium.error.find(c.why), std::string::npos) << medium.error;
    }
}

TEST_F(ConvertTest, AnUnreadableFileIsNamed) {
    if (geteuid() == 0)
        GTEST_SKIP()
            << "running as root, which reads a file whatever its mode: run as an ordinary user to check";
    const std::string path = work.file("locked.png");
    fs::copy_file(fixture("png.png"), path);
    fs::permissions(path, fs::perms::none);
    const EmbeddedMedium medium = embedMedium(path, MediumUse::slideMedia, {});
    EXPECT_FALSE(medium.ok);
    EXPECT_EQ(medium.error, path + " cannot be read: Permission denied");
}

struct ToolRun {
    int status;
    std::string output;
};

// A sound under the hour, made 691 MB by its conversion, where the address
// space is too small for that: the file is named, and nothing is written.
TEST_F(ConvertTest, ConvertingWithoutEnoughMemoryNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    const std::string manifest = work.file("show.json");
    std::ofstream(manifest) << R"({"slides": [{"media": null, "sound": ")" << fixture("under-hour.flac")
                            << R"("}]})";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string output = work.file("show.dat");
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 2);
        const rlimit space{600u << 20, 600u << 20};
        setrlimit(RLIMIT_AS, &space);
        execl(VELLUMINE_SHOW_TOOL, VELLUMINE_SHOW_TOOL, "pack", manifest.c_str(), "-o", output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(said.find("slides[0].sound " + fixture("under-hour.flac") +
                        " cannot be converted: there is not enough memory for it"),
              std::string::npos)
        << said;
    EXPECT_EQ(work.entries(), std::vector<std::string>{"show.json"});
}

ToolRun runTool(const std::string& arguments) {
    const std::string command = std::string(VELLUMINE_SHOW_TOOL) + " " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    std::array<char, 4096> buffer;
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The packed show played by the render command: a frame as 0x00RRGGBB pixels.
std::vector<std::uint32_t> renderedFrame(const std::string& frames, int tick) {
    char name[64];
    std::snprintf(name, sizeof name, "/frame-%06d", tick);
    const std::string raw = frames + name + ".rgb";
    const std::string command = std::string(VELLUMINE_FFMPEG) + " -nostdin -v error -y -i " + frames + name +
                                ".png -f rawvideo -pix_fmt rgb24 " + raw;
    EXPECT_EQ(std::system(command.c_str()), 0);
    const Bytes rgb = readBytes(raw);
    fs::remove(raw);
    std::vector<std::uint32_t> pixels;
    for (std::size_t at = 0; at + 2 < rgb.size(); at += 3)
        pixels.push_back(static_cast<std::uint32_t>(rgb[at]) << 16 | rgb[at + 1] << 8 | rgb[at + 2]);
    return pixels;
}

TEST_F(ConvertTest, AShowFromAnMp4AndAPhonePicturePlaysMovingFrames) {
    PrivateTempDir renderTemp;
    const std::string manifest = work.file("show.json");
    std::ofstream(manifest) << R"({"music": ")" << fixture("tune.mid") << R"(", "slides": [
        {"media": ")" << fixture("mp4.mp4")
                            << R"(", "sound": ")" << fixture("mp3.mp3") << R"(",
         "in": "None", "inSeconds": 0.5, "motion": "None", "holdSeconds": 2, "out": "None", "outSeconds": 0.5},
        {"media": ")" << fixture("orientation6.jpg")
                            << R"("}]})";
    const ToolRun packed = runTool("pack " + manifest + " -o " + work.file("show.dat"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_NE(packed.output.find("mp4.mp4: H.264"), std::string::npos) << packed.output;
    EXPECT_NE(packed.output.find("mp4.mp4: its sound is dropped"), std::string::npos) << packed.output;
    EXPECT_NE(packed.output.find("mp3.mp3: MP3"), std::string::npos) << packed.output;
    EXPECT_NE(packed.output.find("orientation6.jpg: JPEG picture converted"), std::string::npos)
        << packed.output;

    // The slide starts at 1000 ms; its hold runs from 1500 to 3500 (ticks 10 to 50).
    const ToolRun rendered = runTool("render " + work.file("show.dat") +
                                     " --size 160x120 --ticks 50 --every 5 --out " + work.file("frames"));
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    const auto early = renderedFrame(work.file("frames"), 15);
    const auto late = renderedFrame(work.file("frames"), 45);
    EXPECT_GT(litShare(early), 0.5);
    EXPECT_GT(litShare(late), 0.5);
    EXPECT_GT(changedShare(early, late), 0.05);
    EXPECT_EQ(renderTemp.entries(), std::vector<std::string>{});
}

TEST_F(ConvertTest, APackThatCannotConvertNamesTheFileAndWritesNothing) {
    const std::string manifest = work.file("show.json");
    std::ofstream(manifest) << R"({"slides": [{"media": ")" << fixture("png.png") << R"("},
                                              {"media": ")"
                            << fixture("corrupt.png") << R"("}]})";
    const ToolRun packed = runTool("pack " + manifest + " -o " + work.file("show.dat"));
    EXPECT_EQ(packed.status, 1);
    EXPECT_NE(
        packed.output.find("slides[1].media " + fixture("corrupt.png") + " cannot be read as a PNG picture"),
        std::string::npos)
        << packed.output;
    EXPECT_EQ(work.entries(), std::vector<std::string>{"show.json"});
}

TEST_F(ConvertTest, AFolderOfMixedFilesGivesEveryPictureAndVideoASlide) {
    const std::string folder = work.file("mixed");
    fs::create_directory(folder);
    const std::pair<const char*, const char*> files[] = {
        {"png.png", "a.png"},          {"heic.heic", "b.heic"}, {"mp4.mp4", "c.mp4"},
        {"orientation6.jpg", "d.jpg"}, {"mp3.mp3", "e.mp3"},    {"text.jpg", "f.txt"},
        {"playlist.m3u8", "g.m3u8"},   {"list.ffconcat", "h.ffconcat"}, {"notes.txt", "i.txt"},
        {"readme.nfo", "j.nfo"},       {"huge-header.jpg", "k.jpg"}, {"hour-gap.mkv", "l.mkv"},
    };
    for (const auto& [from, to] : files)
        fs::copy_file(fixture(from), folder + "/" + to);
    const ToolRun packed = runTool("pack " + folder + " -o " + work.file("show.dat"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    for (const char* left : {"e.mp3 is the background sound", "f.txt: not a picture or a video",
                             "g.m3u8: not a picture or a video", "h.ffconcat: not a picture or a video",
                             "i.txt: not a picture or a video", "j.nfo: not a picture or a video",
                             "k.jpg: it is a picture of 20000x20000 (400 million pixels); a picture may have",
                             "l.mkv: it is a video of 3600 s; a video may last at most 10 minutes"})
        EXPECT_NE(packed.output.find(left), std::string::npos) << packed.output;
    const ToolRun info = runTool("info --json " + work.file("show.dat"));
    ASSERT_EQ(info.status, 0) << info.output;
    const nlohmann::json layout = nlohmann::json::parse(info.output);
    ASSERT_EQ(layout["slides"].size(), 4u);
    const int kinds[] = {slideKindPicture, slideKindPicture, slideKindVideo, slideKindPicture};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(layout["slides"][i]["kind"], kinds[i]) << "slide " << i;
    // The video is held for as long as it plays: two seconds; its sound
    // track is the slide's sound, and the folder's MP3 the background sound.
    EXPECT_EQ(layout["slides"][2]["holdSeconds"], 2.0);
    EXPECT_GT(layout["slides"][2]["soundSize"], 0);
    EXPECT_GT(layout["header"]["backgroundSoundSize"], 0);
}

// Where the slide's first frame turns white, in ms after that first frame,
// from FFmpeg's reading of the AVI; -1 when no frame does.
double whiteFrameMs(const std::string& avi) {
    const std::string command = "ffprobe -v error -f lavfi -i \"movie=" + avi +
                                ",signalstats\" -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG "
                                "-of csv=p=0";
    std::FILE* pipe = popen(command.c_str(), "r");
    double first = -1;
    double white = -1;
    char line[128];
    while (std::fgets(line, sizeof line, pipe)) {
        double seconds = 0, luma = 0;
        if (std::sscanf(line, "%lf,%lf", &seconds, &luma) != 2)
            continue;
        if (first < 0)
            first = seconds;
        if (white < 0 && luma > 128)
            white = seconds;
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return white < 0 ? -1 : (white - first) * 1000;
}

// Where the first loud sample of a 16-bit mono WAV is, in ms; -1 when none is.
double firstLoudMs(const Bytes& wav) {
    if (wav.size() < 44 || std::memcmp(wav.data() + 36, "data", 4) != 0)
        return -1;
    const int rate = wav[24] | wav[25] << 8 | wav[26] << 16 | wav[27] << 24;
    for (std::size_t at = 44; at + 1 < wav.size(); at += 2) {
        const auto sample = static_cast<std::int16_t>(wav[at] | wav[at + 1] << 8);
        if (std::abs(sample) > 2000)
            return static_cast<double>(at - 44) / 2 * 1000 / rate;
    }
    return -1;
}

// Clips that turn white 0.6 s after their first frame, when a tone starts in
// their sound track, whose video starts later than the sound: an AVI whose
// video stream's header says it starts 0.1 s in (kept as it is), an MP4
// whose video starts 0.5 s in (converted), and an AVI whose streams both
// start at 0. The slide's sound is lined up with the first frame: after the
// 0.5 s lead of the in-transition, the tone starts with the white frame, and
// in the converted video that frame comes 0.6 s after the first.
TEST_F(ConvertTest, AVideosSoundTrackStartsWithItsFirstFrame) {
    struct Case {
        const char* name;
        double videoStart;  // seconds into the file
        const char* codecs;
        double tolerance;  // ms; an AAC encoder blurs the tone's start
    };
    const Case cases[] = {
        {"late-header.avi", 0.1, "-c:v cinepak -c:a pcm_s16le", 0.1},
        {"late-video.mp4", 0.5, "-c:v mpeg4 -c:a aac", 3},
        {"both-at-0.avi", 0, "-c:v mpeg4 -c:a pcm_s16le", 0.1},
    };
    for (const Case& clip : cases) {
        SCOPED_TRACE(clip.name);
        const std::string path = work.file(clip.name);
        const bool header = std::string(clip.name) == "late-header.avi";
        // The header's start is patched in below; the MP4's video is moved by
        // its own timestamps.
        const double moved = header ? 0 : clip.videoStart;
        char make[1024];
        std::snprintf(make, sizeof make,
                      "ffmpeg -nostdin -loglevel error -y -itsoffset %g -f lavfi -i \"color=black:s=64x48:r=10:d=1.5,"
                      "drawbox=c=white:t=fill:enable='gte(t,0.6)'\" -f lavfi -i "
                      "\"aevalsrc='if(gte(t,%g),0.37*sin(2*PI*1000*(t-%g)),0)':d=2.5:s=44100\" -fps_mode passthrough %s %s",
                      moved, clip.videoStart + 0.6, clip.videoStart + 0.6, clip.codecs, path.c_str());
        ASSERT_EQ(std::system(make), 0) << make;
        if (header) {
            // dwStart of the video stream's strh: one frame of 0.1 s.
            Bytes avi = readBytes(path);
            const std::string text(avi.begin(), avi.end());
            std::size_t strh = text.find("strh");
            while (strh != std::string::npos && text.compare(strh + 8, 4, "vids") != 0)
                strh = text.find("strh", strh + 1);
            ASSERT_NE(strh, std::string::npos);
            avi[strh + 8 + 28] = 1;
            writeBytes(path, avi);
        }
        const std::string manifest = work.file("show.json"), show = work.file("show.dat"),
                          parts = work.file("parts");
        std::ofstream(manifest) << R"({"slides": [{"media": ")" << path
                                << R"(", "in": "None", "inSeconds": 0.5}]})";
        const ToolRun packed = runTool("pack " + manifest + " -o " + show);
        ASSERT_EQ(packed.status, 0) << packed.output;
        ASSERT_EQ(runTool("extract " + show + " " + parts).status, 0);
        const nlohmann::json slide = nlohmann::json::parse(readBytes(parts + "/manifest.json"))["slides"][0];
        EXPECT_NEAR(whiteFrameMs(parts + "/" + slide["media"].get<std::string>()), 600, 0.5);
        EXPECT_NEAR(firstLoudMs(readBytes(parts + "/" + slide["sound"].get<std::string>())), 500 + 600,
                    clip.tolerance);
        fs::remove_all(parts);
    }
}

// A show made before pack converted anything may hold a turned phone photo
// and a floating-point WAV as they were; taken apart, it packs again byte for
// byte, and only without exactMedia are they converted.
TEST_F(ConvertTest, AShowTakenApartPacksAgainAsItWas) {
    TestShow show;
    TestSlide slide = pictureSlide(readBytes(fixture("orientation6.jpg")), "Zoom In", "None", "Zoom Out");
    slide.sound = readBytes(fixture("float.wav"));
    show.slides = {slide};
    const Bytes original = show.bytes();
    writeBytes(work.file("old.dat"), original);
    ASSERT_EQ(runTool("extract " + work.file("old.dat") + " " + work.file("parts")).status, 0);
    const std::string manifest = work.file("parts/manifest.json");
    ToolRun packed = runTool("pack " + manifest + " -o " + work.file("again.dat"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_EQ(readBytes(work.file("again.dat")), original);
    EXPECT_EQ(packed.output.find("converted"), std::string::npos) << packed.output;

    nlohmann::json edited = nlohmann::json::parse(readBytes(manifest));
    EXPECT_EQ(edited["exactMedia"], true);
    edited.erase("exactMedia");
    std::ofstream(manifest) << edited.dump();
    packed = runTool("pack " + manifest + " -o " + work.file("converted.dat"));
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_NE(packed.output.find("JPEG picture converted to a baseline JPEG (64x48; turned upright)"),
              std::string::npos)
        << packed.output;
    EXPECT_NE(packed.output.find("sound converted to 16-bit PCM WAV"), std::string::npos) << packed.output;
}

TEST_F(ConvertTest, PackSaysWhatKeepingACodecMeans) {
    const std::string manifest = work.file("show.json");
    std::ofstream(manifest) << R"({"slides": [{"media": ")" << fixture("mpeg4.avi") << R"("}]})";
    const ToolRun packed = runTool("pack " + manifest + " -o " + work.file("show.dat") + " --keep-codecs");
    ASSERT_EQ(packed.status, 0) << packed.output;
    EXPECT_NE(packed.output.find("vellumine-show pack: warning: mpeg4.avi: kept in MPEG-4 part 2"),
              std::string::npos)
        << packed.output;
    EXPECT_NE(packed.output.find("the slide stays black there"), std::string::npos) << packed.output;
}

TEST_F(ConvertTest, MaxSizeMustBeASize) {
    const std::string manifest = work.file("show.json");
    std::ofstream(manifest) << R"({"slides": [{"media": ")" << fixture("png.png") << R"("}]})";
    for (const char* size : {"640", "0x480", "640x", "640x480x3", "ax480"}) {
        SCOPED_TRACE(size);
        const ToolRun packed =
            runTool("pack " + manifest + " -o " + work.file("show.dat") + " --max-size " + size);
        EXPECT_EQ(packed.status, 2);
        EXPECT_NE(packed.output.find("--max-size takes WIDTHxHEIGHT"), std::string::npos) << packed.output;
    }
    EXPECT_EQ(work.entries(), std::vector<std::string>{"show.json"});
}

}  // namespace
