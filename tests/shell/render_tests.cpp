// vellumine-show render, run as a program: frames by their tick numbers as
// 24-bit RGB PNG pictures, videos with the show's sound at its times,
// messages on standard error, nothing left behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "frames.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/user/messagebox.h"
#include "picture/decoder.h"
#include "playback/sequencer.h"
#include "playback/state.h"

namespace {

namespace fs = std::filesystem;

struct RenderRun {
    int status;
    std::string errors;
};

RenderRun render(const PrivateTempDir& dir, const std::string& arguments, const std::string& tmpdir = "") {
    const std::string errors = dir.path() + "-stderr";
    const std::string command = (tmpdir.empty() ? "" : "TMPDIR='" + tmpdir + "' ") + VELLUMINE_SHOW_TOOL +
                                " render " + arguments + " 2>" + errors;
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

// A TMPDIR too long for the show's media and its private folder is passed
// over for /tmp, and the show plays.
TEST_F(RenderTest, ATmpdirTooLongIsPassedOverForTmp) {
    const std::string out = work.file("frames");
    for (std::size_t length : {239, 300}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        const std::string tmpdir = makeFolderOfLength(work.path(), length);
        const RenderRun run =
            render(work, "'" + showFile() + "' --size 160x120 --ticks 12 --every 12 --out " + out, tmpdir);
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(fs::exists(out + "/frame-000012.png"));
        EXPECT_TRUE(fs::is_empty(tmpdir)) << "temporary files left behind";
        fs::remove_all(out);
    }
}

// The frames of a show played here, tick by tick, in a window of the given
// size: tick i at 1000 + i * 1000 / fps ms, on a display of that rate.
std::vector<std::vector<std::uint32_t>> playedFrames(const TestShow& show, int width, int height, int ticks,
                                                     const char* commandLine = "vellumine /s", int fps = 20) {
    PrivateTempDir windowsDir{false};
    writeBytes(windowsDir.file("Vellumine.DAT"), show.bytes());
    setWindowsDirectory(windowsDir.path());
    setMessageBoxMode(MessageBoxMode::standardError);
    silenceSoundOutput();
    HeadlessDisplay display;
    display.screenWidth = display.fullScreenWidth = width;
    display.screenHeight = display.fullScreenHeight = height;
    display.startTime = 1000;
    display.refreshRate = fps;
    startHeadless(display);
    setCommandLine(commandLine);
    HWND window = createScreenSaverWindow(width, height);
    std::vector<std::vector<std::uint32_t>> frames;
    for (int tick = 1; window && tick <= ticks; ++tick) {
        advanceVirtualClock(static_cast<DWORD>(1000 + tick * 1000 / fps));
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
    usePlaybackStyle(PlaybackStyle::classic, 0);
    choosePictureDepth(PictureDepth::palette);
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

// A 16-bit mono PCM WAV of a sine of the given frequency.
Bytes toneWav(double frequency, int milliseconds) {
    constexpr int rate = 22050;
    const std::uint32_t samples = rate * milliseconds / 1000;
    Bytes out;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const auto tag = [&](const char* text) { out.insert(out.end(), text, text + 4); };
    tag("RIFF");
    put(36 + 2 * samples, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(2 * rate, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(2 * samples, 4);
    for (std::uint32_t i = 0; i < samples; ++i)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * frequency * i / rate))), 2);
    return out;
}

// A MIDI file of one piano note, middle C, held for a second.
Bytes oneNoteMidi() {
    const Bytes track = {0x00, 0x90, 0x3C, 0x64, 0x87, 0x40, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                 static_cast<std::uint8_t>(track.size())};
    out.insert(out.end(), track.begin(), track.end());
    return out;
}

// The video's sound track as mono samples at 44100 Hz, decoded by ffmpeg.
std::vector<std::int16_t> soundTrack(const PrivateTempDir& dir, const std::string& video) {
    const std::string raw = dir.file("track.raw");
    const std::string command =
        "ffmpeg -loglevel error -y -i " + video + " -map 0:a -f s16le -ac 1 -ar 44100 " + raw;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    const Bytes bytes = readBytes(raw);
    fs::remove(raw);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The strength of frequency in the window of samples [begin, begin + length).
double strengthAt(const std::vector<std::int16_t>& samples, double frequency, std::size_t begin,
                  std::size_t length) {
    double real = 0, imaginary = 0;
    for (std::size_t i = 0; i < length && begin + i < samples.size(); ++i) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(i) / 44100;
        real += samples[begin + i] * std::cos(phase);
        imaginary += samples[begin + i] * std::sin(phase);
    }
    return std::hypot(real, imaginary) / static_cast<double>(length);
}

// Where a tone of frequency begins, in ms of the track, searched from ms
// from on: the centre of the first 5.8 ms window that holds half the tone's
// strength, which is where a window is half inside it. -1 when none does.
double toneOnset(const std::vector<std::int16_t>& samples, double frequency, double from) {
    constexpr std::size_t window = 256, hop = 16;
    const double steady = 12000.0 / 2 * 0.5;  // half the strength of a tone of amplitude 12000
    for (auto at = static_cast<std::size_t>(std::max(0.0, from) * 44.1); at + window < samples.size(); at += hop)
        if (strengthAt(samples, frequency, at, window) >= steady)
            return (static_cast<double>(at) + window / 2.0) / 44.1;
    return -1;
}

// The slides' sounds are tones of their own frequencies: each begins in the
// video's sound track where the frame of the tick that played it begins
// (frame k shows tick k + 1, 50 ms each), within 10 ms, on every start of
// the slide, the show wrapping round.
TEST_F(RenderTest, VideoSoundTrackHasEachSlidesSoundAtItsTick) {
    const double frequencies[] = {440, 1250, 2750};
    TestShow show;
    for (int i = 0; i < 3; ++i) {
        show.slides.push_back(flatSlide(40, 30, 0x204080 + 0x200000 * i, "None", 0.25, "None", 0.35 + 0.1 * i,
                                        "None", 0.25, 5));
        show.slides.back().sound = toneWav(frequencies[i], 120);
    }
    const std::string path = work.file("tones.dat");
    writeBytes(path, show.bytes());
    const std::string video = work.file("tones.mp4"), trace = work.file("tones.trace");
    const RenderRun run = render(work, path + " --size 64x48 --ticks 120 --video " + video + " --trace " + trace);
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<std::int16_t> track = soundTrack(work, video);
    EXPECT_NEAR(static_cast<double>(track.size()), 120 * 2205, 1024) << "the track lasts as long as the frames";

    std::ifstream lines(trace);
    int played = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"PlaySoundA\"") == std::string::npos || line.find("\"sound\":null") != std::string::npos)
            continue;
        const double clock = std::stod(line.substr(line.find("\"t\":") + 4));
        // The first slide's sound starts with the window, a tick before the
        // first frame: the track begins with it already sounding.
        const double expected = std::max(0.0, clock - 1050);
        if (expected >= 120 * 50 - 150)
            continue;  // too near the end of the video to be heard whole
        const double frequency = frequencies[played % 3];
        SCOPED_TRACE(testing::Message() << "sound " << played << " of " << frequency << " Hz at tick time "
                                        << expected << " ms");
        EXPECT_NEAR(toneOnset(track, frequency, expected - 40), expected, 10.0);
        ++played;
    }
    EXPECT_GE(played, 5) << "the show wraps round at least once";
    fs::remove(trace);
}

// A video whose picture turns from black to white after a second, when a
// 1000 Hz tone starts in its sound track, packed from a folder: the track
// becomes the slide's sound, and in the rendered video the tone starts with
// the first white frame (frame k begins k * 50 ms into the track), however
// long the in-transition before the video plays; --mute-videos drops it.
TEST_F(RenderTest, AVideosOwnSoundStartsWithItsFrames) {
    const std::string folder = work.file("clip");
    fs::create_directory(folder);
    const std::string make =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=black:s=64x48:r=20:d=2,"
        "drawbox=x=0:y=0:w=64:h=48:c=white:t=fill:enable='gte(t,1)'\" -f lavfi -i "
        "\"aevalsrc='if(gte(t,1),0.37*sin(2*PI*1000*t),0)':d=2:s=44100\" -c:v mpeg4 -c:a pcm_s16le " +
        folder + "/clip.avi";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    for (const bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "with its sound");
        const std::string show = work.file("clip.dat"), video = work.file("clip.mp4");
        const std::string pack = std::string(VELLUMINE_SHOW_TOOL) + " pack " + folder + " -o " + show +
                                 (muted ? " --mute-videos" : "") + " 2>/dev/null";
        ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
        const RenderRun run = render(work, show + " --size 64x48 --ticks 100 --video " + video);
        ASSERT_EQ(run.status, 0) << run.errors;

        const std::string raw = work.file("frames.raw");
        const std::string frames = "ffmpeg -loglevel error -y -i " + video + " -f rawvideo -pix_fmt gray " + raw;
        ASSERT_EQ(std::system(frames.c_str()), 0) << frames;
        const Bytes grey = readBytes(raw);
        fs::remove(raw);
        int white = -1;
        for (std::size_t k = 0; (k + 1) * 64 * 48 <= grey.size() && white < 0; ++k) {
            if (grey[k * 64 * 48 + 24 * 64 + 32] > 128)
                white = static_cast<int>(k);
        }
        ASSERT_GT(white, 20) << "the video turns white after the in-transition and a second of black";
        const std::vector<std::int16_t> track = soundTrack(work, video);
        if (muted) {
            EXPECT_LT(strengthAt(track, 1000, static_cast<std::size_t>(white * 50 * 44.1), 4410), 30.0);
        } else {
            EXPECT_NEAR(toneOnset(track, 1000, 0), white * 50.0, 40.0);
        }
        fs::remove(show);
        fs::remove(video);
    }
}

// A plain 16:9 photo with a bright target near its right edge, made into a
// folder's show for its own screen: the photo is cut to leave the screen room
// and moves across it, and the cut keeps the target, which stays whole on the
// screen through the hold (a cut in the middle would keep a third of it).
TEST_F(RenderTest, APhotoCutForItsScreenKeepsWhatDrawsTheEyeInView) {
    const std::string folder = work.file("photos");
    fs::create_directory(folder);
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i \"color=0x707070:s=320x180,"
                             "drawbox=x=292:y=80:w=20:h=20:c=white:t=fill\" -frames:v 1 -q:v 2 " +
                             folder + "/target.jpg";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    const std::string show = work.file("photo.dat"), out = work.file("frames");
    const std::string pack =
        std::string(VELLUMINE_SHOW_TOOL) + " pack " + folder + " -o " + show + " --screen 320x180 2>/dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
    // The folder's first slide: 1.5 s in, 5 s held moving to the right.
    const RenderRun run = render(work, show + " --size 320x180 --ticks 130 --every 5 --out " + out);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::vector<double> centres;
    for (int tick = 35; tick <= 130; tick += 5) {
        SCOPED_TRACE(tick);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", tick);
        const PngPixels frame = readPng(out + name);
        int bright = 0;
        double sumX = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                const std::uint32_t p = frame.pixels[y * frame.width + x];
                if ((p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200) {
                    ++bright;
                    sumX += x;
                }
            }
        }
        EXPECT_GE(bright, 360) << "the target is whole on the screen";
        if (bright > 0)
            centres.push_back(sumX / bright);
    }
    ASSERT_FALSE(centres.empty());
    EXPECT_GT(centres.back() - centres.front(), 20) << "the photo moves across the screen";
    fs::remove_all(out);
    fs::remove(show);
}

// A portrait photo of one colour on a landscape screen, at the start of its
// hold (the slide at the left edge, about to move right): with --fill blur
// the screen beside it shows the photo's colour darkened, up to the room left
// for moving; with black (the default) it is black.
TEST_F(RenderTest, TheFillBesideAPortraitIsItsBlurredCopyOrBlack) {
    const std::string folder = work.file("portrait");
    fs::create_directory(folder);
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=0xC86432:s=90x160 -frames:v 1 "
                             "-q:v 2 " + folder + "/portrait.jpg";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    for (const char* fill : {"blur", "black"}) {
        SCOPED_TRACE(fill);
        const std::string show = work.file("portrait.dat"), out = work.file("frames");
        const std::string pack = std::string(VELLUMINE_SHOW_TOOL) + " pack " + folder + " -o " + show +
                                 " --screen 320x180 --fill " + fill + " 2>/dev/null";
        ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
        // 1.5 s in (30 ticks), then held: the first tick of the hold.
        const RenderRun run = render(work, show + " --size 320x180 --ticks 31 --every 31 --out " + out);
        ASSERT_EQ(run.status, 0) << run.errors;
        const PngPixels frame = readPng(out + "/frame-000031.png");
        // The photo is 101 pixels wide: with blur at the middle of a slide of
        // 281, with black the slide itself, both at the screen's left edge.
        const bool blur = std::string(fill) == "blur";
        const std::uint32_t photo = frame.pixels[90 * frame.width + (blur ? 140 : 50)] & 0xFFFFFF;
        EXPECT_TRUE(nearColour(photo, 0xC86432, 12)) << std::hex << photo;
        for (const int x : blur ? std::vector<int>{20, 250} : std::vector<int>{150, 250}) {
            const std::uint32_t beside = frame.pixels[90 * frame.width + x] & 0xFFFFFF;
            EXPECT_TRUE(nearColour(beside, blur ? 0x643219 : 0x000000, 12)) << "x " << x << ": " << std::hex << beside;
        }
        fs::remove_all(out);
        fs::remove(show);
    }
}

// A show's music is in the track, rendered by the player's synthesiser: the
// note sounds from the show's start and is over two seconds later; a show
// without music has a silent track.
TEST_F(RenderTest, VideoSoundTrackHasTheMusic) {
    for (const bool withMusic : {true, false}) {
        SCOPED_TRACE(withMusic ? "music" : "no music");
        TestShow show;
        show.slides.push_back(flatSlide(40, 30, 0x204080, "None", 1.0, "None", 2.0, "None", 1.0, 5));
        if (withMusic)
            show.music = oneNoteMidi();
        const std::string path = work.file("music.dat"), video = work.file("music.mp4");
        writeBytes(path, show.bytes());
        const RenderRun run = render(work, path + " --size 64x48 --ticks 60 --video " + video);
        ASSERT_EQ(run.status, 0) << run.errors;
        const std::vector<std::int16_t> track = soundTrack(work, video);
        ASSERT_GE(track.size(), 60u * 2205 - 1024);
        const auto level = [&](double fromMs, double toMs) {
            double sum = 0;
            const auto begin = static_cast<std::size_t>(fromMs * 44.1), end = static_cast<std::size_t>(toMs * 44.1);
            for (std::size_t i = begin; i < end; ++i)
                sum += static_cast<double>(track[i]) * track[i];
            return std::sqrt(sum / static_cast<double>(end - begin));
        };
        if (withMusic) {
            EXPECT_GT(level(50, 900), 300.0);
            EXPECT_GT(strengthAt(track, 261.63, 4410, 8820), 10 * strengthAt(track, 300, 4410, 8820))
                << "the note is middle C";
            EXPECT_LT(level(2500, 2950), 30.0);
        } else {
            EXPECT_EQ(level(0, 2950), 0.0);
        }
        fs::remove(path);
        fs::remove(video);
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

// --smooth plays as "--smooth" on the command line does, a frame every
// 1000 / fps ms: full colour, the step paths between their classic steps.
TEST_F(RenderTest, SmoothFramesAreTheWindowsPixelsAtTheirRate) {
    TestShow show;
    show.slides.push_back(pictureSlide(encodeJpeg(120, 90, 90,
                                                  [](int y, std::uint8_t* row) {
                                                      for (int x = 0; x < 120; ++x) {
                                                          row[3 * x] = static_cast<std::uint8_t>(x * 2);
                                                          row[3 * x + 1] = static_cast<std::uint8_t>(y * 2);
                                                          row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
                                                      }
                                                  }),
                                       "Zoom In", "Bounce", "Zoom Out"));
    show.slides.back().record.inSeconds = show.slides.back().record.holdSeconds = 0.3;
    show.slides.back().record.outSeconds = 0.3;
    const std::string path = work.file("smooth.dat");
    writeBytes(path, show.bytes());
    constexpr int ticks = 72;
    const std::string out = work.file("frames");
    const RenderRun run = render(work, path + " --size 160x120 --smooth --fps 48 --ticks " +
                                           std::to_string(ticks) + " --every 1 --out " + out);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto expected = playedFrames(show, 160, 120, ticks, "vellumine /s --smooth", 48);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(ticks));
    int changed = 0;
    for (int tick = 1; tick <= ticks; ++tick) {
        SCOPED_TRACE(tick);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", tick);
        const PngPixels frame = readPng(out + name);
        const FrameView wanted{expected[tick - 1].data(), 160, 120, 160};
        ASSERT_EQ(compareFrames(frame.view(), wanted, VELLUMINE_TEST_OUTPUT_DIR), "");
        changed += tick > 1 && expected[tick - 1] != expected[tick - 2];
    }
    // Every frame of the 0.9 s slide moves or zooms, and the next one starts.
    EXPECT_GE(changed, 60);
}

TEST_F(RenderTest, RejectsBadArguments) {
    const std::string show = showFile();
    const std::string x = work.file("x");
    for (const std::string& arguments :
         {show + " --ticks 3 --out " + x, show + " --size 16 --ticks 3 --out " + x,
          show + " --size 16x16 --out " + x, show + " --size 16x16 --ticks 3",
          work.file("missing.dat") + " --size 16x16 --ticks 3 --out " + x,
          show + " --size 16x16 --ticks 3 --every 0 --out " + x,
          show + " --size 16x16 --ticks 3 --fps 30 --out " + x,
          show + " --size 16x16 --ticks 3 --smooth --fps 0 --out " + x,
          show + " --size 16x16 --ticks 3 --smooth --fps 1001 --out " + x}) {
        EXPECT_NE(render(work, arguments).status, 0) << arguments;
    }
    EXPECT_FALSE(fs::exists(x));
}

}  // namespace
