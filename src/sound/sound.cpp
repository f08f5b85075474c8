// Background sound, background music and slide sounds: WAV files through the
// system's sound service, MIDI files on its MCI sequencer device.
#include "sound/sound.h"

MCIDEVICEID musicDevice = 0;

namespace {

bool soundOutput = true;

}  // namespace

void setSoundOutput(bool on) {
    soundOutput = on;
}

void playSoundFile(const char* path) {
    if (!soundOutput)
        return;
    PlaySoundA(path, nullptr, SND_FILENAME | SND_ASYNC);
}

MCIERROR playMusic(HWND window, const char* path) {
    if (!soundOutput)
        return 0;
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = "sequencer";
    open.lpstrElementName = path;
    MCIERROR error =
        mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (error != 0) {
        return error;
    }
    musicDevice = open.wDeviceID;

    // Only the success of the query counts: it fails when the sequencer has no
    // MIDI output to play on.
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_SEQ_STATUS_PORT;
    error = mciSendCommandA(musicDevice, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status));
    if (error != 0) {
        mciSendCommandA(musicDevice, MCI_CLOSE, 0, 0);
        return error;
    }

    MCI_PLAY_PARMS play{};
    play.dwCallback = reinterpret_cast<DWORD_PTR>(window);
    error = mciSendCommandA(musicDevice, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    if (error != 0) {
        mciSendCommandA(musicDevice, MCI_CLOSE, 0, 0);
        return error;
    }
    return 0;
}

void stopMusic() {
    if (!soundOutput)
        return;
    mciSendCommandA(musicDevice, MCI_CLOSE, 0, 0);
}
