// The screen saver procedure: the show path, the preview switch, the display
// scale and smoothing rule, the choice of smooth playback, the background
// erase and the clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

#include "fixtures.h"
#include "leaks.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/commandline.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/user/messagebox.h"
#include "playback/sequencer.h"
#include "playback/state.h"
#include "picture/decoder.h"
#include "shell/saver.h"
#include "show/loader.h"

namespace {

namespace fs = std::filesystem;

TEST(DisplayScale, FitsAFullScreenIntoTheWindow) {
    const struct {
        int width, height, fullWidth, fullHeight;
        double scale;
    } cases[] = {
        {1024, 768, 1024, 749, 1.0},       // 1.3333 is not above 1.3672: W / FW
        {152, 112, 1024, 749, 0.1484375},  // likewise, a preview
        {1024, 374, 1024, 749, 374.0 / 749},
        {800, 0, 1024, 749, 0.0},  // no height: the aspect is infinite, H / FH
        {512, 384, 1024, 768, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(displayScaleFor(c.width, c.height, c.fullWidth, c.fullHeight), c.scale)
            << c.width << "x" << c.height;
    }
}

class SaverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Sounds play on a device that makes no file of its own, so that the
        // temporary directory holds only what the show makes.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setWindowsDirectory(windowsDir.path());
        setMessageBoxMode(MessageBoxMode::standardError);
        clearRecordedMessageBoxes();
    }
    void TearDown() override {
        if (window && IsWindow(window))
            DestroyWindow(window);
        pumpMessages();
        playbackState = PlaybackState{};
        usePlaybackStyle(PlaybackStyle::classic, 0);
        choosePictureDepth(PictureDepth::palette);
        EXPECT_EQ(tempDir.entries(), std::vector<std::string>{}) << "temporary files left behind";
    }
    void install(const TestShow& show) { writeBytes(windowsDir.file("Vellumine.DAT"), show.bytes()); }
    HWND open(const char* commandLine, int width, int height, int fullWidth, int fullHeight) {
        HeadlessDisplay display;
        display.screenWidth = display.fullScreenWidth = fullWidth;
        display.screenHeight = display.fullScreenHeight = fullHeight;
        display.startTime = 1000;
        startHeadless(display);
        setCommandLine(commandLine);
        window = createScreenSaverWindow(width, height);
        return window;
    }
    TestShow oneSlideShow(std::uint32_t colour = 0xC03020) {
        TestShow show;
        show.slides.push_back(flatSlide(64, 48, colour, "None", 1.0, "None", 1.0, "None", 1.0, 1));
        return show;
    }

    // The Windows directory first, so that it does not lie in the private
    // temporary directory whose emptiness the tests check.
    PrivateTempDir windowsDir{false};
    PrivateTempDir tempDir;
    HWND window = nullptr;
};

TEST_F(SaverTest, ShowPathIsTheWindowsDirectoryAndTheName) {
    char path[showPathSize];
    setWindowsDirectory("/srv/shows");
    buildShowPath(path);
    EXPECT_STREQ(path, "/srv/shows/Vellumine.DAT");
    setWindowsDirectory("/srv/shows/");  // taken as it comes: a second separator
    buildShowPath(path);
    EXPECT_STREQ(path, "/srv/shows//Vellumine.DAT");
}

TEST_F(SaverTest, PreviewSwitchAnywhereInTheCommandLineLoadsNothing) {
    install(oneSlideShow());
    const struct {
        const char* commandLine;
        bool plays;
    } cases[] = {
        {"vellumine /s", true},           {"vellumine /p 1234", false}, {"vellumine /P 1234", false},
        {"vellumine -p 1234", true},      {"vellumine /l 1234", true},  {"C:\\saver/pack\\v.scr /s", false},
        {"\\opt\\p\\vellumine /s", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        ASSERT_NE(open(c.commandLine, 320, 240, 320, 240), nullptr);
        EXPECT_EQ(playbackState.slidesStarted, c.plays ? 1 : 0);
        if (!c.plays) {
            EXPECT_EQ(tempDir.entries(), std::vector<std::string>{});
        }
        advanceVirtualClock(1050);
        const FrameView frame = windowPixels(window);
        EXPECT_EQ(nearColour(frame.pixels[0] & 0xFFFFFF, 0xC03020), c.plays);
        DestroyWindow(window);
        pumpMessages();
        playbackState = PlaybackState{};
        EXPECT_EQ(tempDir.entries(), std::vector<std::string>{});
    }
    window = nullptr;
}

TEST_F(SaverTest, NarrowWindowsSmoothTheirPictures) {
    const struct {
        int width, fullWidth, fileValue, smoothing;
    } cases[] = {
        {1024, 1024, 0, 0}, {1014, 1024, 0, 0}, {1013, 1024, 0, 1}, {152, 1024, 0, 1}, {1024, 1024, 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " of " << c.fullWidth << ", file " << c.fileValue);
        TestShow show = oneSlideShow();
        show.header.smoothScaling = c.fileValue;
        install(show);
        ASSERT_NE(open("vellumine /s", c.width, 700, c.fullWidth, 749), nullptr);
        ASSERT_NE(playbackState.header, nullptr);
        EXPECT_EQ(playbackState.header->smoothScaling, c.smoothing);
        DestroyWindow(window);
        pumpMessages();
        playbackState = PlaybackState{};
    }
    window = nullptr;
}

// The settings file's Smooth, or --smooth as a word of the command line,
// plays the show smooth: full-colour pictures, reduced by the area average,
// a tick every frame (the first at 1016 ms, not classic's 1050).
TEST_F(SaverTest, SmoothPlaybackIsChosenBySettingOrCommandLine) {
    const struct {
        const char* settings;  // null: no settings file
        const char* commandLine;
        bool smooth;
    } cases[] = {
        {nullptr, "vellumine /s", false},
        {"[Screen Saver.Quillmoor]\nSmooth=0\n", "vellumine /s", false},
        {"[Screen Saver.Quillmoor]\nSmooth=1\n", "vellumine /s", true},
        {"[Screen Saver.Quillmoor]\nSmooth=0\n", "vellumine /s --smooth", true},
        {nullptr, "vellumine --smooth /s", true},
        {nullptr, "vellumine /s --smoothly", false},
        {"[Other]\nSmooth=1\n", "vellumine /s", false},
    };
    install(oneSlideShow());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.settings ? c.settings : "no file") << c.commandLine);
        const std::string settingsPath = windowsDir.file("control.ini");
        if (c.settings)
            writeBytes(settingsPath, Bytes(c.settings, c.settings + std::strlen(c.settings)));
        else
            std::remove(settingsPath.c_str());
        ASSERT_NE(open(c.commandLine, 320, 240, 320, 240), nullptr);
        ASSERT_NE(playbackState.currentSlide, nullptr);
        EXPECT_EQ(playbackState.currentSlide->pictureHeader.biBitCount, c.smooth ? 24 : 8);
        EXPECT_EQ(playbackState.currentSlide->picturePalette == nullptr, c.smooth);
        EXPECT_EQ(playbackState.header->smoothScaling, c.smooth ? 1 : 0);
        advanceVirtualClock(1016);
        const FrameView frame = windowPixels(window);
        EXPECT_EQ(nearColour(frame.pixels[0] & 0xFFFFFF, 0xC03020), c.smooth);
        DestroyWindow(window);
        pumpMessages();
        playbackState = PlaybackState{};
    }
    std::remove(windowsDir.file("control.ini").c_str());
    window = nullptr;
}

TEST_F(SaverTest, ThePictureIsPlayedScaledToThePreview) {
    TestShow show;
    show.slides.push_back(flatSlide(640, 480, 0x2060E0, "None", 1.0, "None", 1.0, "None", 1.0, 1));
    install(show);
    ASSERT_NE(open("vellumine /s", 160, 120, 1024, 768), nullptr);
    EXPECT_DOUBLE_EQ(playbackState.displayScale, 0.15625);
    EXPECT_EQ(playbackState.slideWidth, 100);
    EXPECT_EQ(playbackState.slideHeight, 75);
    advanceVirtualClock(1050);
    const FrameView frame = windowPixels(window);
    EXPECT_TRUE(nearColour(frame.pixels[74 * frame.stride + 99] & 0xFFFFFF, 0x2060E0));
    EXPECT_EQ(frame.pixels[75 * frame.stride + 99] & 0xFFFFFF, 0u);
    EXPECT_EQ(frame.pixels[74 * frame.stride + 100] & 0xFFFFFF, 0u);
}

TEST_F(SaverTest, EraseBlackensTheWholeClientAreaAndReturnsZero) {
    install(oneSlideShow());
    ASSERT_NE(open("vellumine /s", 320, 240, 320, 240), nullptr);
    advanceVirtualClock(1050);
    ASSERT_TRUE(nearColour(windowPixels(window).pixels[0] & 0xFFFFFF, 0xC03020));
    HDC dc = GetDC(window);
    EXPECT_EQ(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(window, dc);
    const FrameView frame = windowPixels(window);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x)
            ASSERT_EQ(frame.pixels[y * frame.stride + x] & 0xFFFFFF, 0u);
    }
}

TEST_F(SaverTest, MissingShowClosesTheWindowWithTheLoadersMessage) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(open("vellumine /s", 320, 240, 320, 240), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].text, "Unable to open file for reading.");
    EXPECT_EQ(recordedMessageBoxes()[0].caption, "Error");
    // The box names no file: the path is said before it, and only once.
    const std::string path =
        "vellumine: " + windowsDir.file("Vellumine.DAT") + " cannot be opened for reading; nothing to play\n";
    EXPECT_EQ(said, path + "Error: Unable to open file for reading.\n");
}

// The settings' "Show" names a show anywhere; the command line's show wins
// over it; without either, the Windows directory's show plays as ever.
TEST_F(SaverTest, TheChosenShowPlaysInPlaceOfTheWindowsDirectorysShow) {
    install(oneSlideShow(0xC03020));
    PrivateTempDir elsewhere{false};
    writeBytes(elsewhere.file("Holiday.dat"), oneSlideShow(0x30C020).bytes());
    writeBytes(elsewhere.file("Other.DAT"), oneSlideShow(0x2030C0).bytes());
    const struct {
        const char* name;
        std::string setting;      // the settings file's text, "" for none
        std::string commandLine;  // the command line's show, "" for none
        std::uint32_t colour;
    } cases[] = {
        {"no choice", "", "", 0xC03020},
        {"the settings' show", "[Screen Saver.Quillmoor]\nShow=" + elsewhere.file("Holiday.dat") + "\n", "",
         0x30C020},
        {"quoted, beside Speed",
         "[Screen Saver.Quillmoor]\nSpeed=70\nShow=\"" + elsewhere.file("Holiday.dat") + "\"\n", "",
         0x30C020},
        {"the command line's over the settings'",
         "[Screen Saver.Quillmoor]\nShow=" + elsewhere.file("Holiday.dat") + "\n",
         elsewhere.file("Other.DAT"), 0x2030C0},
        {"an empty setting", "[Screen Saver.Quillmoor]\nShow=\n", "", 0xC03020},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(windowsDir.file("control.ini"));
        if (!c.setting.empty())
            std::ofstream(windowsDir.file("control.ini")) << c.setting;
        platform::setCommandLineShow(c.commandLine);
        ASSERT_NE(open("vellumine /s", 320, 240, 320, 240), nullptr);
        advanceVirtualClock(1050);
        EXPECT_TRUE(nearColour(windowPixels(window).pixels[0] & 0xFFFFFF, c.colour));
        DestroyWindow(window);
        pumpMessages();
        window = nullptr;
    }
    platform::setCommandLineShow("");
    std::filesystem::remove(windowsDir.file("control.ini"));
}

TEST_F(SaverTest, AChosenShowThatIsMissingIsNamedAndGivesTheLoadersBox) {
    install(oneSlideShow());
    const std::string missing = windowsDir.file("gone/Holiday.DAT");
    std::ofstream(windowsDir.file("control.ini")) << "[Screen Saver.Quillmoor]\nShow=" << missing << "\n";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(open("vellumine /s", 320, 240, 320, 240), nullptr);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].text, "Unable to open file for reading.");
    EXPECT_EQ(said, "vellumine: " + missing +
                        " cannot be opened for reading; nothing to play\n"
                        "Error: Unable to open file for reading.\n");
    std::filesystem::remove(windowsDir.file("control.ini"));
}

TEST_F(SaverTest, ShowWithoutSlidesClosesTheWindowSilently) {
    install(TestShow{});
    EXPECT_EQ(open("vellumine /s", 320, 240, 320, 240), nullptr);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

// On Linux a show that cannot play says why on standard error, and the
// program then ends with 1 instead of 0; the boxes stay as they are.
TEST_F(SaverTest, AShowThatCannotPlaySaysWhyOnStandardError) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"missing", [](const std::filesystem::path&) {}, "cannot be opened for reading"},
        {"empty", [](const std::filesystem::path& show) { writeBytes(show, {}); }, "is empty"},
        {"cut header", [](const std::filesystem::path& show) { writeBytes(show, std::vector<std::uint8_t>(100, 0)); },
         "is shorter than a show header"},
        {"no slides", [](const std::filesystem::path& show) { writeBytes(show, TestShow{}.bytes()); },
         "has no slides"},
        {"directory", [](const std::filesystem::path& show) { std::filesystem::create_directory(show); },
         "cannot be read (is it a directory?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path show = windowsDir.file("Vellumine.DAT");
        std::filesystem::remove_all(show);
        c.make(show);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(open("vellumine /s", 320, 240, 320, 240), nullptr);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("vellumine: " + show.string() + " " + c.reason + "; nothing to play\n"), std::string::npos)
            << said;
        EXPECT_TRUE(platform::nothingToPlay());
    }
    std::filesystem::remove_all(windowsDir.file("Vellumine.DAT"));
}

TEST_F(SaverTest, DestructionGivesEverythingBack) {
    TestShow show;
    show.slides.push_back(flatSlide(64, 48, 0xC03020, "Pixel In", 0.5, "Bounce", 0.5, "Pixel Out", 0.5, 5));
    show.slides.push_back(flatSlide(80, 40, 0x30C020, "Zoom In", 0.5, "Diamond", 0.5, "Zoom Out", 0.5, 1));
    install(show);
    const GdiObjectCounts before = gdiObjectCounts();
    ASSERT_NE(open("vellumine /s", 320, 240, 320, 240), nullptr);
    EXPECT_FALSE(tempDir.entries().empty());  // the media are out while the show plays
    advanceVirtualClock(1000 + 50 * 120);
    EXPECT_GT(playbackState.slidesStarted, 3);
    DestroyWindow(window);
    pumpMessages();
    window = nullptr;
    EXPECT_EQ(gdiCountChangesSince(before), "");
}

// A load says "Unable to allocate" for each picture larger than its pixel
// budget. While such a box is up, its message loop may close the window
// (input, or the host ending the program): the load then stops, says nothing
// more, gives back every file it made and ends the program without playing.
// Boxes answered without a close leave the show to play what fitted.
TEST_F(SaverTest, AWindowClosedDuringABoxOfTheLoadEndsItWithNothingLeft) {
    TestShow show;
    // Two pictures that fit, then three too large for the budget.
    int slide = 0;
    for (std::uint32_t colour : {0xC03020u, 0x30C020u, 0x2030C0u, 0xC0C020u, 0x20C0C0u}) {
        const int width = slide++ < 2 ? 64 : 80;
        show.slides.push_back(flatSlide(width, 48, colour, "None", 0.5, "None", 0.5, "None", 0.5, 5));
    }
    show.logo = makeFlatJpeg(32, 16, 200, 200, 200);
    install(show);
    const std::string refused = "Unable to allocate " + std::to_string(80 * 48) + " bytes";
    for (int closeAtBox : {0, 1, 2}) {
        SCOPED_TRACE(closeAtBox ? "closed during box " + std::to_string(closeAtBox) : "boxes answered");
        clearRecordedMessageBoxes();
        // Room for the rows of one small picture: the last three are refused.
        loadLimits.pixelBudget = 64 * 48;
        HeadlessDisplay display;
        display.screenWidth = display.fullScreenWidth = 320;
        display.screenHeight = display.fullScreenHeight = 240;
        startHeadless(display);
        setCommandLine("vellumine /s");
        // The window is made as the framework makes it, so that the box
        // knows it before its creation is over.
        window = platform::createWindow(320, 240, platform::frameworkProcedure, platform::WindowMode::fullScreen);
        int boxes = 0;
        setMessageBoxHook([&] {
            if (++boxes == closeAtBox)
                DestroyWindow(window);
        });
        SendMessageA(window, WM_CREATE, 0, 0);
        setMessageBoxHook(nullptr);
        if (!IsWindow(window))
            window = nullptr;
        loadLimits = LoadLimits{};
        const bool stopped = loadStopRequested.exchange(false);

        const std::vector<MessageBoxRecord>& said = recordedMessageBoxes();
        ASSERT_EQ(said.size(), closeAtBox ? static_cast<std::size_t>(closeAtBox) : 3u);
        for (const MessageBoxRecord& box : said)
            EXPECT_EQ(box.text, refused);
        if (closeAtBox) {
            EXPECT_EQ(window, nullptr);
            EXPECT_TRUE(stopped);
            EXPECT_EQ(playbackState.slidesStarted, 0);
        } else {
            ASSERT_NE(window, nullptr);
            EXPECT_FALSE(stopped);
            advanceVirtualClock(1000 + 50 * 40);
            EXPECT_GT(playbackState.slidesStarted, 1);
            DestroyWindow(window);
        }
        pumpMessages();
        window = nullptr;
        playbackState = PlaybackState{};
        EXPECT_EQ(tempDir.entries(), std::vector<std::string>{}) << "temporary files left behind";
    }
}

}  // namespace

namespace {

// The sound calls and timer starts of a run, in order, from the trace.
std::vector<std::string> soundEvents(const std::string& trace, const ShowHeader& header,
                                     const std::string& slideSound) {
    std::vector<std::string> events;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"SetTimer\"") != std::string::npos) {
            events.push_back("timer");
        } else if (line.find("\"PlaySoundA\"") != std::string::npos) {
            if (line.find(header.backgroundSoundPath) != std::string::npos)
                events.push_back("background");
            if (line.find(slideSound) != std::string::npos)
                events.push_back("slide sound");
        } else if (line.find("\"MCI_OPEN\"") != std::string::npos) {
            events.push_back("music");
        } else if (line.find("\"MCI_CLOSE\"") != std::string::npos) {
            events.push_back("stop music");
        }
    }
    return events;
}

TEST_F(SaverTest, SoundsStartWithTheFirstSlideAndTheirOwnSlides) {
    TestShow show;
    show.backgroundSound = makeWav(800);
    show.music = Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    for (int i = 0; i < 3; ++i) {
        show.slides.push_back(flatSlide(32, 24, 0x808080, "None", 0.05, "None", 0.05, "None", 0.05, 1));
    }
    show.slides[1].sound = makeWav(400);
    install(show);
    const std::string trace = windowsDir.file("trace.json");
    setTraceFile(trace);
    ASSERT_NE(open("vellumine /s", 320, 240, 320, 240), nullptr);
    const ShowHeader header = *playbackState.header;
    const std::string slideSound = playbackState.currentSlide->next->soundPath;
    advanceVirtualClock(1000 + 200 * 3 + 50);  // the three slides and the first again
    DestroyWindow(window);
    pumpMessages();
    window = nullptr;
    setTraceFile("");
    EXPECT_EQ(soundEvents(trace, header, slideSound),
              (std::vector<std::string>{"background", "stop music", "music", "timer",  // slide 0
                                        "timer", "slide sound",                        // slide 1
                                        "timer",                                       // slide 2
                                        "background", "stop music", "music", "timer",  // slide 0 again
                                        "stop music"}));                               // stopShow
}

}  // namespace

namespace {

std::uint32_t pixelAt(HWND window, int x, int y) {
    const FrameView frame = windowPixels(window);
    return frame.pixels[y * frame.stride + x] & 0xFFFFFF;
}

// Every monitor on its own: two windows over one load, each from its own
// slide at its own size, heard once, and the show given back with the last.
TEST_F(SaverTest, EachMonitorPlaysItsOwnSlideOverOneLoad) {
    TestShow show;
    show.backgroundSound = makeWav(800);
    const std::uint32_t colours[] = {0xC03020, 0x30C020, 0x2030C0};
    for (std::uint32_t colour : colours)
        show.slides.push_back(flatSlide(64, 48, colour, "None", 0.05, "None", 1.0, "None", 0.05, 5));
    show.slides[1].sound = makeWav(400);
    install(show);

    // One window, as ever: what one load leaves in the temporary directory.
    ASSERT_NE(open("vellumine /s", 320, 240, 320, 240), nullptr);
    const std::size_t oneLoad = tempDir.entries().size();
    DestroyWindow(window);
    pumpMessages();
    window = nullptr;
    playbackState = PlaybackState{};

    const GdiObjectCounts before = gdiObjectCounts();
    const std::string trace = windowsDir.file("trace.json");
    setTraceFile(trace);
    const MonitorShow first{0, 2}, second{1, 2};
    HWND primary = platform::createFrameworkWindow(320, 240, platform::WindowMode::fullScreen, &first);
    HWND beside = platform::createFrameworkWindow(160, 120, platform::WindowMode::fullScreen, &second);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(beside, nullptr);
    EXPECT_EQ(tempDir.entries().size(), oneLoad);  // loaded once for both

    // The primary from slide 0 at its own size (64x48 at 128,96), the other
    // from slide 1 (3·1/2) scaled by 160/320 (32x24 at 64,48).
    advanceVirtualClock(1300);
    EXPECT_TRUE(nearColour(pixelAt(primary, 160, 120), colours[0]));
    EXPECT_TRUE(nearColour(pixelAt(primary, 128, 96), colours[0]));
    EXPECT_EQ(pixelAt(primary, 127, 96), 0u);
    EXPECT_TRUE(nearColour(pixelAt(beside, 64, 48), colours[1]));
    EXPECT_TRUE(nearColour(pixelAt(beside, 95, 71), colours[1]));
    EXPECT_EQ(pixelAt(beside, 96, 71), 0u);
    EXPECT_EQ(pixelAt(beside, 64, 72), 0u);
    // Both move on together: slide 1 and slide 2.
    advanceVirtualClock(1000 + 1100 + 300);
    EXPECT_TRUE(nearColour(pixelAt(primary, 160, 120), colours[1]));
    EXPECT_TRUE(nearColour(pixelAt(beside, 80, 60), colours[2]));

    // The first window's end leaves the other playing, with the media.
    DestroyWindow(primary);
    pumpMessages();
    EXPECT_EQ(tempDir.entries().size(), oneLoad);
    DestroyWindow(beside);
    pumpMessages();
    setTraceFile("");
    EXPECT_EQ(tempDir.entries(), std::vector<std::string>{});
    const GdiObjectCounts after = gdiObjectCounts();
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.brushes, before.brushes);
    EXPECT_EQ(after.regions, before.regions);
    EXPECT_EQ(after.timers, before.timers);
    EXPECT_EQ(after.dcs, before.dcs);

    // Heard once: the background sound with the primary's first slide, the
    // sound of slide 1 when the primary reaches it, not when the other
    // monitor starts with it.
    std::ifstream in(trace);
    std::vector<std::string> sounds;
    for (std::string line; std::getline(in, line);)
        if (line.find("\"PlaySoundA\"") != std::string::npos && line.find("\"sound\":null") == std::string::npos)
            sounds.push_back(line);
    EXPECT_EQ(sounds.size(), 2u) << "the background sound and slide 1's, each once";
}

}  // namespace
