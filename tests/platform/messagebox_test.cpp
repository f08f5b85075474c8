// MessageBoxA: always recorded and traced; on standard error without a
// display; a modal GTK box under a display, during which timers keep firing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/linux/host/host.h"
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

}  // namespace
