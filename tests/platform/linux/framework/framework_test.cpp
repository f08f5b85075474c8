// The real framework under a private Xvfb: modes and exit codes, the closing
// rules driven with xdotool (a 4-pixel move keeps the window, a 5-pixel one
// closes it) and by another window taking the focus, drawing into a host's
// window, the host's window going away, and orderly shut-down on SIGTERM,
// SIGINT and SIGHUP.
#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Status, ...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "xvfb.h"

#ifndef PROBE_PATH
#error PROBE_PATH names the probe program
#endif

namespace {

using namespace std::chrono_literals;

class Framework : public ::testing::Test {
  protected:
    static PrivateXvfb* server;
    static std::string display;

    static void SetUpTestSuite() {
        server = new PrivateXvfb;
        display = server->display;
    }

    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (display.size() < 2)
            GTEST_SKIP() << "Xvfb did not start";
        log = ::testing::TempDir() + "framework-probe-" + std::to_string(getpid()) + ".log";
        std::remove(log.c_str());
        setenv("DISPLAY", display.c_str(), 1);
        // Park the pointer in the middle, away from where the last test left it.
        run("xdotool mousemove 160 120");
    }

    void TearDown() override {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        std::remove(log.c_str());
    }

    pid_t start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
        child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            setenv("PROBE_LOG", log.c_str(), 1);
            for (const std::string& setting : environment)
                putenv(const_cast<char*>(setting.c_str()));
            if (const char* errors = std::getenv("PROBE_STDERR"))
                freopen(errors, "w", stderr);
            std::vector<char*> argv{const_cast<char*>(PROBE_PATH)};
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(PROBE_PATH, argv.data());
            _exit(127);
        }
        return child;
    }

    // The exit status, or -1 while it still runs after the wait.
    int waitFor(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                child = 0;
                return status;
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < end);
        return -1;
    }

    // The exit status once the program has ended. The guard only keeps a
    // program that never ends from holding the run; it is no time limit.
    int waitForEnd() {
        const int status = waitFor(120s);
        if (status == -1) {
            ADD_FAILURE() << "the program did not end";
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            child = 0;
        }
        return status;
    }

    // With PROBE_INPUT: waits until the probe has logged the input line and
    // then a tick, or its window's destruction; whatever the input caused has
    // happened by then.
    bool waitForInputHandled(const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < end) {
            const std::string text = logText();
            const std::size_t at = text.find(line + "\n");
            if (at != std::string::npos && (text.find("tick\n", at) != std::string::npos ||
                                            text.find("destroy\n", at) != std::string::npos))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Leaves an ended probe to be collected, so that its pid stays ours.
    bool running() const { return child > 0 && !ended(); }

    std::string logText() const {
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The limit only guards against a hang: a loaded machine (a whole test run
    // beside it) may take seconds to start a program.
    bool waitForLog(const std::string& line, std::chrono::milliseconds limit = 120s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (logText().find(line) != std::string::npos)
                return true;
            if (ended())
                break;
            std::this_thread::sleep_for(10ms);
        }
        std::fprintf(stderr, "no \"%s\" in the probe's log (%s); the log holds:\n%s\n", line.c_str(),
                     ended() ? "the probe has ended" : "the probe still runs", logText().c_str());
        return logText().find(line) != std::string::npos;
    }

    // Whether the probe has ended, without collecting its status.
    bool ended() const {
        siginfo_t info{};
        return child > 0 && waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == child;
    }

    // Input reaches the full-screen window only once it is mapped.
    static void waitForFullScreen() {
        run("timeout 120 xdotool search --sync --onlyvisible --name 'Screen Saver'");
    }

    static void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

    std::string log;
    pid_t child = 0;
};

PrivateXvfb* Framework::server = nullptr;
std::string Framework::display;

int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
}

// Configuration mode ends with the dialog's result: the probe's dialog gives 1.
TEST_F(Framework, ModesWithoutAWindowEndAtOnce) {
    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* logged;
    };
    const Case cases[] = {
        {{"/x"}, 255, ""},
        {{"/a"}, 255, ""},
        {{"/p"}, 2, ""},
        {{"/p", "0"}, 2, ""},
        {{"--sound"}, 2, ""},
        {{"--config"}, 2, ""},
        // The probe's dialog ends as after OK: its result 1 is the exit code.
        {{"/c"}, 1, "dialog 2003 owner none procedure set instance main\n"},
        {{}, 1, "dialog 2003 owner none procedure set instance main\n"},
        {{"/p", "12345"}, 255, ""},  // not a window
    };
    for (const Case& c : cases) {
        std::remove(log.c_str());
        start(c.arguments);
        EXPECT_EQ(exitCode(waitForEnd()), c.code) << (c.arguments.empty() ? "" : c.arguments[0]);
        EXPECT_EQ(logText(), c.logged);
    }
}

// Each move is measured from the position at the start: 1, 3 and 4 pixels
// (horizontal plus vertical distance) keep the window, 5 close it.
TEST_F(Framework, MovesUpToFourPixelsKeepFivePixelsClose) {
    const struct {
        int dx, dy;
        bool closes;
    } cases[] = {
        {1, 0, false}, {0, -1, false}, {3, 0, false}, {-2, 1, false},
        {2, -2, false}, {4, 0, false}, {5, 0, true}, {-3, 2, true},
    };
    for (const auto& c : cases) {
        const std::string move = std::to_string(c.dx) + " " + std::to_string(c.dy);
        SCOPED_TRACE(move);
        std::remove(log.c_str());
        run("xdotool mousemove 160 120");
        start({"/s"}, {"PROBE_INPUT=1"});
        ASSERT_TRUE(waitForLog("tick"));
        waitForFullScreen();
        run("xdotool mousemove_relative -- " + move);
        ASSERT_TRUE(waitForInputHandled("move " + std::to_string(160 + c.dx) + " " + std::to_string(120 + c.dy)))
            << logText();
        if (c.closes) {
            EXPECT_EQ(exitCode(waitForEnd()), 0);
            EXPECT_NE(logText().find("destroy\n"), std::string::npos);
        } else {
            EXPECT_EQ(logText().find("destroy\n"), std::string::npos) << "the move closed the window";
            EXPECT_TRUE(running());
            kill(child, SIGTERM);
            waitForEnd();
        }
    }
}

TEST_F(Framework, KeyOrButtonClosesFullScreen) {
    for (const char* input : {"xdotool key x", "xdotool click 1", "xdotool click 3"}) {
        std::remove(log.c_str());
        start({"/s"});
        ASSERT_TRUE(waitForLog("tick")) << input;
        waitForFullScreen();
        run(input);
        EXPECT_EQ(exitCode(waitForEnd()), 0) << input;
        EXPECT_NE(logText().find("destroy\n"), std::string::npos) << input;
    }
}

TEST_F(Framework, OwnWindowClosesOnQOrEscapeOnly) {
    for (const char* key : {"q", "Escape"}) {
        std::remove(log.c_str());
        start({"--window"}, {"PROBE_INPUT=1"});
        ASSERT_TRUE(waitForLog("tick")) << key;
        run("timeout 120 xdotool search --sync --name Vellumine windowfocus --sync mousemove --window %1 10 "
            "10");
        run("xdotool mousemove_relative 40 40 key a");
        ASSERT_TRUE(waitForInputHandled("key 65")) << logText();
        EXPECT_EQ(logText().find("destroy\n"), std::string::npos) << "a move or another key closed the window";
        EXPECT_TRUE(running());
        run(std::string("xdotool key ") + key);
        EXPECT_EQ(exitCode(waitForEnd()), 0) << key;
        EXPECT_NE(logText().find("destroy\n"), std::string::npos) << key;
    }
}

TEST_F(Framework, SecondFullScreenStartEndsAndLeavesTheFirst) {
    const pid_t first = start({"/s"});
    ASSERT_TRUE(waitForLog("tick"));
    waitForFullScreen();
    const pid_t second = start({"/s"});
    EXPECT_EQ(exitCode(waitForEnd()), 0);
    EXPECT_EQ(logText(), "create 320x240\nerase\ntick\n");
    (void)second;
    child = first;
    EXPECT_EQ(waitFor(100ms), -1) << "the first screen saver ended";
    kill(first, SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(waitForEnd()));
}

TEST_F(Framework, SignalsCloseInOrderThenEndTheProcessBySignal) {
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        std::remove(log.c_str());
        start({"/s"});
        ASSERT_TRUE(waitForLog("tick"));
        kill(child, number);
        const int status = waitForEnd();
        ASSERT_TRUE(WIFSIGNALED(status)) << number;
        EXPECT_EQ(WTERMSIG(status), number);
        EXPECT_NE(logText().find("destroy\n"), std::string::npos) << number;
    }
}

// A window that a host would give the screen saver to draw in.
struct HostWindow {
    Display* x = nullptr;
    Window id = 0;
    explicit HostWindow(int width = 64, int height = 48) {
        // A busy server may turn a connection away; it is asked again.
        for (int i = 0; i < 50 && !x; ++i) {
            x = XOpenDisplay(nullptr);
            if (!x)
                std::this_thread::sleep_for(20ms);
        }
        if (!x) {
            ADD_FAILURE() << "cannot connect to " << std::getenv("DISPLAY");
            std::abort();
        }
        id = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, width, height, 0, 0, 0xFFFFFF);
        XMapWindow(x, id);
        XSync(x, False);
    }
    ~HostWindow() {
        if (id)
            XDestroyWindow(x, id);
        XCloseDisplay(x);
    }
    unsigned long pixel(int px, int py) {
        XImage* image = XGetImage(x, id, px, py, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0xFFFFFFFF;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    }
};

// The window's pixels, 0xRRGGBB, row by row.
std::vector<unsigned long> windowPixels(HostWindow& host, int width, int height) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(host.x, host.id, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
    }
    XDestroyImage(image);
    return pixels;
}

bool waitForPixel(HostWindow& host, unsigned long expected) {
    for (int i = 0; i < 300; ++i) {
        if (host.pixel(32, 24) == expected)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// Another program's window taking the focus from the running full screen is a
// loss of activation: it closes, as a key would.
TEST_F(Framework, FocusGoingToAnotherWindowClosesFullScreen) {
    HostWindow other;
    start({"/s"});
    ASSERT_TRUE(waitForLog("tick"));
    waitForFullScreen();
    EXPECT_TRUE(running()) << "the full screen closed before it lost the focus";
    XSetInputFocus(other.x, other.id, RevertToParent, CurrentTime);
    XSync(other.x, False);
    EXPECT_EQ(exitCode(waitForEnd()), 0);
    EXPECT_NE(logText().find("destroy\n"), std::string::npos);
}

TEST_F(Framework, PreviewDrawsIntoTheGivenWindowAndIgnoresInput) {
    HostWindow host;
    start({"/p", std::to_string(host.id)});
    ASSERT_TRUE(waitForLog("tick"));
    EXPECT_NE(logText().find("create 64x48\n"), std::string::npos);
    EXPECT_TRUE(waitForPixel(host, 0x204080));
    run("xdotool mousemove 30 30 click 1 key a mousemove 200 200");
    EXPECT_EQ(waitFor(300ms), -1) << "input closed the preview";
    kill(child, SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(waitForEnd()));
    EXPECT_NE(logText().find("destroy\n"), std::string::npos);
}

// Under a host nobody could answer a box: its caption and text go on standard
// error and on the host's window, white on black (again after an exposure),
// until the host's window goes away.
TEST_F(Framework, ABoxUnderAHostIsDrawnOnItsWindow) {
    const int width = 240, height = 120;
    HostWindow host(width, height);
    const std::string errors = log + ".stderr";
    start({"--window-id", std::to_string(host.id)},
          {"PROBE_BOX=Unable to open file for reading.", "PROBE_STDERR=" + errors});
    // Only black and white, the white (the text) in the middle rows and on
    // both sides of the middle.
    auto drawn = [&] {
        const std::vector<unsigned long> pixels = windowPixels(host, width, height);
        bool black = false, whiteLeft = false, whiteRight = false;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
            if (pixels[i] == 0) {
                black = true;
            } else if (pixels[i] != 0xFFFFFF || y < height / 4 || y >= height * 3 / 4) {
                return false;
            } else {
                (x < width / 2 ? whiteLeft : whiteRight) = true;
            }
        }
        return black && whiteLeft && whiteRight;
    };
    auto waitUntilDrawn = [&] {
        for (int i = 0; i < 1000; ++i) {
            if (drawn())
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    };
    ASSERT_TRUE(waitUntilDrawn()) << "the message is not on the host's window";
    // The host repaints its background: the message comes back.
    XClearArea(host.x, host.id, 0, 0, 0, 0, True);
    XSync(host.x, False);
    EXPECT_TRUE(waitUntilDrawn()) << "the message did not come back after an exposure";
    EXPECT_TRUE(running()) << "the box ended by itself";
    XDestroyWindow(host.x, host.id);
    XSync(host.x, False);
    host.id = 0;
    EXPECT_TRUE(WIFEXITED(waitForEnd()));
    std::ifstream in(errors);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find("Probe: Unable to open file for reading.\n"), std::string::npos) << text;
    std::remove(errors.c_str());
}

TEST_F(Framework, HostWindowGoingAwayEndsCleanly) {
    HostWindow host;
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", host.id);
    start({"--window-id", id});
    ASSERT_TRUE(waitForLog("tick"));
    EXPECT_TRUE(waitForPixel(host, 0x204080));
    XDestroyWindow(host.x, host.id);
    XSync(host.x, False);
    host.id = 0;
    EXPECT_EQ(exitCode(waitForEnd()), 0);
    EXPECT_NE(logText().find("destroy\n"), std::string::npos);
}

TEST_F(Framework, RootTakesTheWindowFromXscreensaver) {
    HostWindow host;
    start({"--root"}, {"XSCREENSAVER_WINDOW=" + std::to_string(host.id)});
    ASSERT_TRUE(waitForLog("tick"));
    EXPECT_NE(logText().find("create 64x48\n"), std::string::npos);
    EXPECT_TRUE(waitForPixel(host, 0x204080));
    kill(child, SIGINT);
    EXPECT_TRUE(WIFSIGNALED(waitForEnd()));
}

TEST_F(Framework, RootWindowIsDrawnEvenWhenAWindowManagerHoldsItsButtons) {
    HostWindow manager;
    // Only one client may select button presses on a window; a manager has them.
    XSelectInput(manager.x, DefaultRootWindow(manager.x), ButtonPressMask | SubstructureRedirectMask);
    XSync(manager.x, False);
    unsetenv("XSCREENSAVER_WINDOW");
    start({"--root"});
    ASSERT_TRUE(waitForLog("tick"));
    EXPECT_NE(logText().find("create 320x240\n"), std::string::npos);
    XImage* image = nullptr;
    for (int i = 0; i < 300; ++i) {
        image = XGetImage(manager.x, DefaultRootWindow(manager.x), 300, 200, 1, 1, AllPlanes, ZPixmap);
        if (image && (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0x204080)
            break;
        if (image)
            XDestroyImage(image);
        image = nullptr;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(image, nullptr) << "the root window was not drawn";
    if (image)
        XDestroyImage(image);
    kill(child, SIGTERM);
    EXPECT_TRUE(WIFSIGNALED(waitForEnd()));
    EXPECT_NE(logText().find("destroy\n"), std::string::npos);
}

}  // namespace
