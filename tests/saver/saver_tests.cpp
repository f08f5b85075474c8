// The screen saver procedure: the show path, the preview switch, the display
// scale and smoothing rule, the background erase and the clean-up.
#include <gtest/gtest.h>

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
#include "playback/state.h"
#include "shell/saver.h"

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
    EXPECT_EQ(open("vellumine /s", 320, 240, 320, 240), nullptr);
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].text, "Unable to open file for reading.");
    EXPECT_EQ(recordedMessageBoxes()[0].caption, "Error");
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
