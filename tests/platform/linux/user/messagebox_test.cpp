// MessageBoxA: always recorded and traced; on standard error without a
// display; a modal GTK box under a display, during which the message loop's
// turns go on: timers fire, the loop's services run, their notices and the
// windows' paints are dispatched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/host/host.h"
#include "platform/linux/user/loop.h"
#include "platform/linux/user/messagebox.h"
#include "platform/linux/user/windows.h"
#include "platform/winapi.h"
#include "xvfb.h"

namespace {

TEST(MessageBox, WithoutADisplayGoesToStandardErrorAndIsRecorded) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setMessageBoxMode(MessageBoxMode::interactive);
    clearRecordedMessageBoxes();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Unable to open file for reading.", "Error", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Unable to open file for reading.\n");
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].caption, "Error");
    EXPECT_EQ(recordedMessageBoxes()[0].text, "Unable to open file for reading.");
    EXPECT_EQ(recordedMessageBoxes()[0].type, static_cast<UINT>(MB_OK));
    EXPECT_EQ(recordedMessageBoxes()[0].owner, nullptr);
}

int ticks = 0;
void CALLBACK countTick(HWND, UINT, UINT_PTR, DWORD) {
    ++ticks;
}

TEST(MessageBox, UnderADisplayIsAModalBoxDuringWhichTicksRun) {
    PrivateXvfb xvfb;
    if (xvfb.display.empty())
        GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display.c_str(), 1);
    setMessageBoxMode(MessageBoxMode::interactive);
    clearRecordedMessageBoxes();
    // Someone answers the box once it is up and a few ticks have passed.
    const std::string answer = "DISPLAY=" + xvfb.display +
                               " xdotool search --sync --name 'BitBlt prob in PixelIn' sleep 0.3 "
                               "windowfocus --sync %1 key Return &";
    ASSERT_EQ(std::system(answer.c_str()), 0);
    ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, countTick);
    ::testing::internal::CaptureStderr();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(MessageBoxA(nullptr, "BitBlt failed", "BitBlt prob in PixelIn", MB_OK | MB_ICONEXCLAMATION),
              IDOK);
    const auto open = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    KillTimer(nullptr, timer);
    EXPECT_GE(open, std::chrono::milliseconds(300));
    EXPECT_GE(ticks, 5);
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    EXPECT_EQ(recordedMessageBoxes()[0].caption, "BitBlt prob in PixelIn");
}

// A service's notice and a paint while the box is open. The box is answered
// once both have come, or by a timer after ten seconds, so that a box whose
// loop runs neither ends the test with its failure rather than a hang.
struct BoxLoop {
    std::string display;
    HWND window = nullptr;
    bool inBox = false;
    bool posted = false;
    bool answered = false;
    int serviceRuns = 0;
    int notices = 0;
    int paints = 0;
};
BoxLoop boxLoop;
constexpr UINT noticeMessage = MM_MCINOTIFY;  // what the music's end posts

void answerBox() {
    if (boxLoop.answered)
        return;
    boxLoop.answered = true;
    const std::string answer = "DISPLAY=" + boxLoop.display +
                               " xdotool search --sync --name 'Music ended' windowfocus --sync %1 key Return &";
    ASSERT_EQ(std::system(answer.c_str()), 0);
}

void noticeService() {
    if (!boxLoop.inBox)
        return;
    ++boxLoop.serviceRuns;
    if (!boxLoop.posted) {
        boxLoop.posted = true;
        PostMessageA(boxLoop.window, noticeMessage, MCI_NOTIFY_SUCCESSFUL, 1);
    }
    if (boxLoop.notices > 0 && boxLoop.paints > 0)
        answerBox();
}

LRESULT CALLBACK noticeWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT && boxLoop.inBox) {
        ++boxLoop.paints;
        return 0;
    }
    if (message == noticeMessage && boxLoop.inBox) {
        ++boxLoop.notices;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void CALLBACK answerLate(HWND, UINT, UINT_PTR, DWORD) {
    answerBox();
}

TEST(MessageBox, WhileOpenTheLoopsServicesTheirNoticesAndPaintsRun) {
    PrivateXvfb xvfb;
    if (xvfb.display.empty())
        GTEST_SKIP() << "Xvfb did not start";
    setenv("DISPLAY", xvfb.display.c_str(), 1);
    setMessageBoxMode(MessageBoxMode::interactive);
    clearRecordedMessageBoxes();
    boxLoop = BoxLoop{};
    boxLoop.display = xvfb.display;
    boxLoop.window = platform::createWindow(16, 16, noticeWindowProcedure, platform::WindowMode::preview);
    ASSERT_NE(boxLoop.window, nullptr);
    platform::addLoopService(noticeService);
    pumpMessages();  // the window's first paint, before the box
    InvalidateRect(boxLoop.window, nullptr, FALSE);
    const UINT_PTR timer = SetTimer(nullptr, 0, 10000, answerLate);
    boxLoop.inBox = true;
    EXPECT_EQ(MessageBoxA(nullptr, "The music has ended.", "Music ended", MB_OK), IDOK);
    boxLoop.inBox = false;
    KillTimer(nullptr, timer);
    DestroyWindow(boxLoop.window);
    EXPECT_GT(boxLoop.serviceRuns, 0);
    EXPECT_EQ(boxLoop.notices, 1);
    EXPECT_EQ(boxLoop.paints, 1);
}

}  // namespace
