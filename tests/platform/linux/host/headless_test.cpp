// Windows, messages, timers and the virtual clock on the headless display, and
// the framework's rules as ScreenSaverProc sees them: the order of WM_CREATE,
// WM_ERASEBKGND and WM_DESTROY, closing on input, timer order and cancellation.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/linux/kernel/trace.h"

namespace {

// One message as the procedure saw it. quitAlreadyPosted is sampled on entry, before the message
// is handled, so it tells whether the quit message came before this message or as a result of it.
struct Seen {
    UINT message;
    WPARAM wParam;
    bool quitAlreadyPosted;
};
// Kept at file scope because the framework calls ScreenSaverProc as a free function and has no
// fixture to hand it. A test that cares only about later messages clears it after creating its
// window.
std::vector<Seen> seen;
// Optional hook through which a test acts from inside the procedure, for example destroying the
// window while WM_CREATE is still running.
std::function<void(HWND, UINT)> onMessage;

}  // namespace

// Records first, then runs the hook, then takes the default handling. With this order a message
// stays in the record ahead of those the hook causes: destroying in WM_CREATE gives WM_CREATE,
// then WM_DESTROY.
LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    seen.push_back({message, wParam, quitMessagePosted()});
    if (onMessage)
        onMessage(window, message);
    return DefScreenSaverProc(window, message, wParam, lParam);
}

namespace {

class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessDisplay display;
        // The expected times in the tests below count from this start, so a 50 ms timer set at
        // once is first due at 1050.
        display.startTime = 1000;
        startHeadless(display);
        seen.clear();
        onMessage = nullptr;
    }
    // A hook left in place would run for windows of later tests.
    void TearDown() override { onMessage = nullptr; }

    std::vector<UINT> messages() const {
        std::vector<UINT> list;
        for (const Seen& s : seen)
            list.push_back(s.message);
        return list;
    }
};

TEST_F(Headless, CreationSendsCreateThenEraseWithTheWindowsContext) {
    HWND window = createScreenSaverWindow(8, 6);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(messages(), (std::vector<UINT>{WM_CREATE, WM_ERASEBKGND}));
    HDC dc = GetDC(window);
    // The erase message carries its device context in wParam. It must be the handle GetDC returns,
    // so drawing during the erase and drawing later reach the same surface.
    EXPECT_EQ(reinterpret_cast<HDC>(seen[1].wParam), dc);
    ReleaseDC(window, dc);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 8);
    EXPECT_EQ(client.bottom, 6);
    const FrameView frame = windowPixels(window);
    ASSERT_EQ(frame.width, 8);
    for (int i = 0; i < 8 * 6; ++i)
        EXPECT_EQ(frame.pixels[i], 0u);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(seen.back().message, WM_DESTROY);
    // The flag was taken on entry, so this proves the quit message is posted before the procedure
    // is told of WM_DESTROY, not by its handling of it.
    EXPECT_TRUE(seen.back().quitAlreadyPosted);
    EXPECT_FALSE(IsWindow(window));
    // A destroyed window gives a null pixel pointer, which callers can test for, instead of its
    // former buffer.
    EXPECT_EQ(windowPixels(window).pixels, nullptr);
}

TEST_F(Headless, WindowDestroyedDuringCreationGivesNull) {
    // The window goes away while createScreenSaverWindow is still working on it. Creation must
    // notice this, skip the erase and return null, not a dead handle.
    onMessage = [](HWND window, UINT message) {
        if (message == WM_CREATE)
            DestroyWindow(window);
    };
    EXPECT_EQ(createScreenSaverWindow(8, 6), nullptr);
    EXPECT_EQ(messages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY}));
    EXPECT_TRUE(quitMessagePosted());
}

TEST_F(Headless, GetDcIsCountedUntilReleased) {
    HWND window = createScreenSaverWindow(4, 4);
    const int before = gdiObjectCounts().dcs;
    HDC dc = GetDC(window);
    EXPECT_EQ(gdiObjectCounts().dcs, before + 1);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    EXPECT_EQ(gdiObjectCounts().dcs, before);
    // The context was already given back, so a second release reports 0 and must not lower the
    // count again.
    EXPECT_EQ(ReleaseDC(window, dc), 0);
    DestroyWindow(window);
}

// One timer call. time is the value passed to the procedure and clock is what GetTickCount says
// during the call; the tests expect both to equal the due time, not the time being advanced to.
struct Tick {
    UINT_PTR id;
    DWORD time;
    DWORD clock;
};
std::vector<Tick> ticks;
void CALLBACK recordTick(HWND, UINT, UINT_PTR id, DWORD time) {
    ticks.push_back({id, time, GetTickCount()});
}

TEST_F(Headless, TimersFireInOrderAtTheirDueTimes) {
    ticks.clear();
    const UINT_PTR slow = SetTimer(nullptr, 0, 50, recordTick);
    const UINT_PTR fast = SetTimer(nullptr, 0, 30, recordTick);
    ASSERT_NE(slow, 0u);
    ASSERT_NE(fast, 0u);
    ASSERT_NE(slow, fast);
    EXPECT_EQ(gdiObjectCounts().timers, 2);
    // The end time is included. From 1000 the 30 ms timer is due at 1030, 1060, 1090 and 1120, the
    // 50 ms timer at 1050 and 1100; its next turn at 1150 lies beyond the end.
    advanceVirtualClock(1120);
    const std::vector<std::pair<UINT_PTR, DWORD>> expected = {{fast, 1030}, {slow, 1050}, {fast, 1060},
                                                              {fast, 1090}, {slow, 1100}, {fast, 1120}};
    // Stops the test on a different count, because the loop indexes both lists together.
    ASSERT_EQ(ticks.size(), expected.size());
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].id, expected[i].first) << i;
        EXPECT_EQ(ticks[i].time, expected[i].second) << i;
        EXPECT_EQ(ticks[i].clock, expected[i].second) << i;
    }
    EXPECT_EQ(GetTickCount(), 1120u);

    EXPECT_TRUE(KillTimer(nullptr, fast));
    EXPECT_FALSE(KillTimer(nullptr, fast));
    ticks.clear();
    // The slow timer keeps its rhythm across separate advances: last fired at 1100, it is due at
    // 1150 and 1200, not 50 ms after the clock stopped at 1120.
    advanceVirtualClock(1200);
    ASSERT_EQ(ticks.size(), 2u);
    EXPECT_EQ(ticks[0].id, slow);
    EXPECT_EQ(ticks[0].time, 1150u);
    EXPECT_EQ(ticks[1].time, 1200u);
    KillTimer(nullptr, slow);
    EXPECT_EQ(gdiObjectCounts().timers, 0);
}

// A timer identifier at file scope, so that a callback or hook can cancel a timer whose identifier
// is known only after SetTimer returns.
UINT_PTR selfCancelling = 0;
void CALLBACK cancelAfterTwo(HWND, UINT, UINT_PTR id, DWORD time) {
    ticks.push_back({id, time, GetTickCount()});
    // Cancels from within the timer's own call, so the code that fires timers must cope with the
    // current one disappearing.
    if (ticks.size() == 2)
        KillTimer(nullptr, selfCancelling);
}

TEST_F(Headless, TimerCancelledInsideItsProcedureStops) {
    ticks.clear();
    selfCancelling = SetTimer(nullptr, 0, 50, cancelAfterTwo);
    // Uncancelled, the timer would fire 20 times by 2000. It stops after 1050 and 1100, and the
    // count of live timers falls to zero.
    advanceVirtualClock(2000);
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_EQ(gdiObjectCounts().timers, 0);
}

TEST_F(Headless, ClockWrapsAt32Bits) {
    HeadlessDisplay display;
    // The clock starts 16 ms before it wraps. Adding 50 (0x32) to 0xFFFFFFF0 gives 0x22 in 32
    // bits, and the target 0x30 is 64 ms ahead although it is the smaller number. The following
    // turn, at 0x54, is past it.
    display.startTime = 0xFFFFFFF0u;
    startHeadless(display);
    ticks.clear();
    const UINT_PTR id = SetTimer(nullptr, 0, 50, recordTick);
    advanceVirtualClock(0x30);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_EQ(ticks[0].time, 0x22u);
    EXPECT_EQ(GetTickCount(), 0x30u);
    KillTimer(nullptr, id);
}

// A sequence of input messages sent to a window, and whether it closed.
struct InputCase {
    const char* name;
    ScreenSaverWindowKind kind;
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> input;
    bool closes;
};

TEST_F(Headless, FullScreenClosesOnInputPreviewDoesNot) {
    using K = ScreenSaverWindowKind;
    // Mouse movement is the horizontal plus the vertical distance from the first recorded point,
    // and 5 or more closes. (100,100) to (102,98) is 2+2=4 and keeps; (103,98) is 3+2=5 and
    // closes. In the third case the last step is only 2 long, yet (13,12) lies 3+2=5 from (10,10).
    const std::vector<InputCase> cases = {
        {"4-pixel move keeps",
         K::fullScreen,
         {{WM_MOUSEMOVE, 0, MAKELPARAM(100, 100)}, {WM_MOUSEMOVE, 0, MAKELPARAM(102, 98)}},
         false},
        {"5-pixel move closes",
         K::fullScreen,
         {{WM_MOUSEMOVE, 0, MAKELPARAM(100, 100)}, {WM_MOUSEMOVE, 0, MAKELPARAM(103, 98)}},
         true},
        {"small moves add up from the recorded point",
         K::fullScreen,
         {{WM_MOUSEMOVE, 0, MAKELPARAM(10, 10)},
          {WM_MOUSEMOVE, 0, MAKELPARAM(13, 10)},
          {WM_MOUSEMOVE, 0, MAKELPARAM(13, 12)}},
         true},
        {"key", K::fullScreen, {{WM_KEYDOWN, 'A', 0}}, true},
        {"system key", K::fullScreen, {{WM_SYSKEYDOWN, 0x12, 0}}, true},
        {"left button", K::fullScreen, {{WM_LBUTTONDOWN, 0, 0}}, true},
        {"right button", K::fullScreen, {{WM_RBUTTONDOWN, 0, 0}}, true},
        {"middle button", K::fullScreen, {{WM_MBUTTONDOWN, 0, 0}}, true},
        {"deactivated", K::fullScreen, {{WM_ACTIVATE, WA_INACTIVE, 0}}, true},
        {"activated", K::fullScreen, {{WM_ACTIVATE, WA_ACTIVE, 0}}, false},
        {"application deactivated", K::fullScreen, {{WM_ACTIVATEAPP, FALSE, 0}}, true},
        {"preview key", K::preview, {{WM_KEYDOWN, 'A', 0}, {WM_LBUTTONDOWN, 0, 0}}, false},
        {"preview move",
         K::preview,
         {{WM_MOUSEMOVE, 0, MAKELPARAM(0, 0)}, {WM_MOUSEMOVE, 0, MAKELPARAM(300, 300)}},
         false},
    };
    for (const InputCase& c : cases) {
        HWND window = createScreenSaverWindow(16, 16, c.kind);
        ASSERT_NE(window, nullptr);
        // Drops the creation messages, leaving only what the input brings about.
        seen.clear();
        for (const auto& [message, wParam, lParam] : c.input)
            SendMessageA(window, message, wParam, lParam);
        // Delivers whatever the input left in the queue, so the window is checked only after a
        // pending close has run.
        pumpMessages();
        EXPECT_EQ(!IsWindow(window), c.closes) << c.name;
        if (c.closes) {
            // The close goes through the procedure and ends in WM_DESTROY.
            EXPECT_NE(std::find(messages().begin(), messages().end(), WM_CLOSE), messages().end()) << c.name;
            EXPECT_EQ(seen.back().message, WM_DESTROY) << c.name;
            EXPECT_TRUE(quitMessagePosted()) << c.name;
        } else {
            // Windows that stayed open are removed here so that none is carried into the next
            // case.
            DestroyWindow(window);
        }
    }
}

TEST_F(Headless, AfterClosingIsDecidedTimerAndInputMessagesStopReachingTheProcedure) {
    HWND window = createScreenSaverWindow(16, 16);
    SendMessageA(window, WM_KEYDOWN, 'A', 0);
    // The first key has decided the close. From here an empty record means the messages were held
    // back before ScreenSaverProc, since it records each one it receives.
    seen.clear();
    SendMessageA(window, WM_KEYDOWN, 'B', 0);
    SendMessageA(window, WM_TIMER, 1, 0);
    SendMessageA(window, WM_MOUSEMOVE, 0, 0);
    EXPECT_TRUE(seen.empty());
    pumpMessages();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Headless, PostedCloseRunsBeforeTheNextTimer) {
    ticks.clear();
    HWND window = createScreenSaverWindow(16, 16);
    // Stands in for a saver that stops its timer in WM_DESTROY. The identifier is read when the
    // message arrives, so setting the hook before SetTimer is fine.
    onMessage = [](HWND, UINT message) {
        if (message == WM_DESTROY)
            KillTimer(nullptr, selfCancelling);
    };
    selfCancelling = SetTimer(nullptr, 0, 50, recordTick);
    advanceVirtualClock(1050);
    ASSERT_EQ(ticks.size(), 1u);
    PostMessageA(window, WM_CLOSE, 0, 0);
    // The next tick is due at 1100, but the queued close runs first and its WM_DESTROY cancels the
    // timer, leaving one tick. The clock still goes on to 1500 with no window left.
    advanceVirtualClock(1500);
    EXPECT_EQ(ticks.size(), 1u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(virtualClockTime(), 1500u);
}

TEST_F(Headless, EraseFillsTheClientAreaBlack) {
    HWND window = createScreenSaverWindow(4, 4);
    HDC dc = GetDC(window);
    const RECT all{0, 0, 4, 4};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &all, white);
    DeleteObject(white);
    // Index 5 is column 1 of row 1 in a window 4 wide, an inner pixel. White reads as 0xFFFFFF,
    // with the top byte zero.
    EXPECT_EQ(windowPixels(window).pixels[5], 0xFFFFFFu);
    // TRUE asks for the background to be erased; the erase has happened once the messages are
    // pumped.
    InvalidateRect(window, nullptr, TRUE);
    pumpMessages();
    EXPECT_EQ(windowPixels(window).pixels[5], 0u);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

TEST_F(Headless, WindowProcedureCanBeSubclassed) {
    // Static because a local struct's member function cannot reach the test's ordinary variables.
    // The counter is reset below since statics outlive a repeated run.
    static WNDPROC previous = nullptr;
    static int calls = 0;
    calls = 0;
    HWND window = createScreenSaverWindow(4, 4);
    struct Sub {
        static LRESULT CALLBACK procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
            ++calls;
            return CallWindowProcA(previous, w, m, wp, lp);
        }
    };
    // The swap returns the procedure that was in place, and the replacement forwards to it. No
    // message may arrive before previous is assigned, as the forwarding would call a null
    // procedure.
    previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Sub::procedure)));
    ASSERT_NE(previous, nullptr);
    seen.clear();
    SendMessageA(window, WM_NULL, 0, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(messages(), (std::vector<UINT>{WM_NULL}));
    DestroyWindow(window);
}

TEST_F(Headless, TraceWritesOneJsonLinePerCallWithTheClockTime) {
    const std::string path = ::testing::TempDir() + "platform-trace.jsonl";
    setTraceFile(path);
    const UINT_PTR id = SetTimer(nullptr, 0, 50, recordTick);
    advanceVirtualClock(1100);
    KillTimer(nullptr, id);
    HWND window = createScreenSaverWindow(2, 2);
    DestroyWindow(window);
    setTraceFile("");
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    std::remove(path.c_str());
    // Four calls, four lines: the timer also fires at 1050 and 1100, but firings are not traced.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "{\"t\":1000,\"event\":\"SetTimer\",\"id\":" + std::to_string(id) + ",\"ms\":50}");
    // The time is the clock's at the moment of the call: 1000 when the timer was set, 1100 after
    // the advance.
    EXPECT_EQ(lines[1], "{\"t\":1100,\"event\":\"KillTimer\",\"id\":" + std::to_string(id) + ",\"ok\":true}");
    EXPECT_NE(lines[2].find("\"event\":\"CreateWindow\""), std::string::npos);
    EXPECT_NE(lines[2].find("\"width\":2,\"height\":2"), std::string::npos);
    EXPECT_NE(lines[3].find("\"event\":\"DestroyWindow\""), std::string::npos);
}

TEST_F(Headless, SystemMetricsComeFromTheDisplay) {
    HeadlessDisplay display;
    display.screenWidth = 1920;
    display.screenHeight = 1080;
    display.fullScreenWidth = 1920;
    // Differs from the screen height of 1080, so returning one metric for the other would fail.
    display.fullScreenHeight = 1061;
    startHeadless(display);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 1061);
}

}  // namespace
