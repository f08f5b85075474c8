// The sequencer's completion notice: MM_MCINOTIFY reaches the window through
// its message queue when the music ends or a playing device is closed, and
// the screen saver's procedure leaves it to the default.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "audio.h"
#include "platform/linux/framework/saverwindow.h"
#include "platform/linux/host/host.h"
#include "platform/winapi.h"
#include "sound/sound.h"

namespace {

std::vector<std::pair<WPARAM, LPARAM>> notices;

// Waits in real time, as the music plays in real time, dispatching messages.
void pumpFor(std::chrono::milliseconds longest, std::size_t until) {
    auto deadline = std::chrono::steady_clock::now() + longest;
    while (notices.size() < until && std::chrono::steady_clock::now() < deadline) {
        pumpMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class MusicNoticeTest : public AudioTest {
  protected:
    void SetUp() override {
        AudioTest::SetUp();
        notices.clear();
        startHeadless({});
        window = createScreenSaverWindow(32, 24);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window);
        AudioTest::TearDown();
    }

    HWND window = nullptr;
};

TEST_F(MusicNoticeTest, EndOfTheMusicIsNoticedOnceAndTheDeviceStaysOpen) {
    std::string path = writeFile("short.mid", shortMidi(200));
    ASSERT_EQ(playMusic(window, path.c_str()), 0u);
    pumpFor(std::chrono::seconds(10), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, static_cast<WPARAM>(MCI_NOTIFY_SUCCESSFUL));
    EXPECT_EQ(notices[0].second, static_cast<LPARAM>(musicDevice));

    // Finished but open: closing it succeeds and has nothing more to tell.
    EXPECT_EQ(mciSendCommandA(musicDevice, MCI_CLOSE, 0, 0), 0u);
    pumpFor(std::chrono::milliseconds(300), 2);
    EXPECT_EQ(notices.size(), 1u);
    std::filesystem::remove(path);
}

TEST_F(MusicNoticeTest, ClosingPlayingMusicAbortsItsNotice) {
    ASSERT_EQ(playMusic(window, gameMusic.c_str()), 0u);
    MCIDEVICEID first = musicDevice;
    stopMusic();
    ASSERT_EQ(playMusic(window, gameMusic.c_str()), 0u);
    stopMusic();
    pumpMessages();
    std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {MCI_NOTIFY_ABORTED, static_cast<LPARAM>(first)},
        {MCI_NOTIFY_ABORTED, static_cast<LPARAM>(musicDevice)}};
    EXPECT_EQ(notices, expected);
}

// Music played without asking for a notice ends without one.
TEST_F(MusicNoticeTest, NoNoticeUnlessAsked) {
    std::string path = writeFile("short.mid", shortMidi(100));
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = path.c_str();
    ASSERT_EQ(
        mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)),
        0u);
    ASSERT_EQ(mciSendCommandA(open.wDeviceID, MCI_PLAY, 0, 0), 0u);
    pumpFor(std::chrono::seconds(2), 1);
    EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_CLOSE, 0, 0), 0u);
    pumpMessages();
    EXPECT_TRUE(notices.empty());
    std::filesystem::remove(path);
}

}  // namespace

LRESULT WINAPI ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MCINOTIFY) {
        notices.emplace_back(wParam, lParam);
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}
BOOL WINAPI ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}
BOOL WINAPI RegisterDialogClasses(HANDLE) {
    return TRUE;
}
