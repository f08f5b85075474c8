// PlaySoundA and the part of the MCI sequencer the show uses: WAV sounds on
// one mixer channel, MIDI music through FluidSynth with the General MIDI
// soundfont, both played by the sound plugin (audio.cpp), which is loaded with
// the audio device at the first sound or music. Without a device (or without
// the plugin) every call fails quietly.
#include "platform/linux/mm/sound.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/kernel/plugins.h"
#include "platform/linux/kernel/trace.h"
#include "platform/linux/mm/audio.h"
#include "platform/linux/mm/recording.h"
#include "platform/linux/user/loop.h"
#include "platform/winapi.h"

namespace {

constexpr const char* defaultSoundFonts = "/usr/share/sounds/sf2/TimGM6mb.sf2";

enum class AudioState { closed, open, unavailable };

// The one sequencer device. id 0: none is open. The file is held in memory,
// so that the show's clean-up may delete it while the device is open.
struct SequencerDevice {
    MCIDEVICEID id = 0;
    std::vector<char> file;
    bool playing = false;         // from MCI_PLAY until the end of the file or MCI_CLOSE
    HWND notifyWindow = nullptr;  // where the pending notice of that play goes, if any
};

AudioState audioState = AudioState::closed;
// Set once the plugin is loaded, which the audio device's first opening does.
const platform::AudioService* audio = nullptr;
SequencerDevice sequencer;
MCIDEVICEID lastDeviceId = 0;

bool openAudio() {
    if (audioState == AudioState::open) {
        return true;
    }
    if (audioState == AudioState::unavailable) {
        return false;
    }
    audioState = AudioState::unavailable;
    if (audio == nullptr) {
        audio = platform::pluginTable<platform::AudioService>("sound.so", "vellumineAudioService",
                                                               "sound and music");
    }
    if (audio == nullptr || !audio->open()) {
        return false;
    }
    static bool closeAtExit = false;
    if (!closeAtExit) {
        closeAtExit = true;
        std::atexit(closeAudio);
    }
    audioState = AudioState::open;
    // Music that ends on the audio thread gets its notice queued on the window's thread.
    platform::addLoopService(deliverSoundNotices);
    return true;
}

void postNotice(HWND window, WPARAM status, MCIDEVICEID device) {
    traceEvent("MM_MCINOTIFY",
               "\"device\":" + std::to_string(device) + ",\"status\":" + std::to_string(status));
    PostMessageA(window, MM_MCINOTIFY, status, static_cast<LPARAM>(device));
}

// Ends the notice of the current play, if one was asked for, with status.
void endPlay(WPARAM status) {
    if (sequencer.playing && sequencer.notifyWindow != nullptr) {
        postNotice(sequencer.notifyWindow, status, sequencer.id);
    }
    sequencer.playing = false;
    sequencer.notifyWindow = nullptr;
}

void stopSound() {
    if (audioState == AudioState::open) {
        audio->stopWave();
        platform::noteSound(platform::SoundEvent::waveStop);
    }
}

bool startsWith(const std::string& path, const char* magic, std::size_t offset) {
    std::ifstream file(path, std::ios::binary);
    std::size_t length = std::strlen(magic);
    std::string bytes(offset + length, '\0');
    return file.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) &&
           bytes.compare(offset, length, magic) == 0;
}

bool isWaveFile(const std::string& path) {
    return startsWith(path, "RIFF", 0) && startsWith(path, "WAVE", 8);
}

BOOL playSound(LPCSTR sound, DWORD flags) {
    if (sound == nullptr) {
        stopSound();
        return TRUE;
    }
    // Resource and alias names, synchronous playing and the other variants are not provided.
    if ((flags & ~static_cast<DWORD>(SND_NODEFAULT)) != (SND_FILENAME | SND_ASYNC)) {
        return FALSE;
    }
    stopSound();
    if (!openAudio() || !isWaveFile(sound)) {
        return FALSE;
    }
    if (!audio->playWave(sound)) {
        return FALSE;
    }
    std::ifstream in(sound, std::ios::binary);
    platform::noteSound(platform::SoundEvent::waveStart, std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    return TRUE;
}

// The soundfonts FluidSynth loads: SDL_SOUNDFONTS when set, else the Debian one.
// Usable when at least one of them is there.
std::string soundFonts() {
    const char* fromEnvironment = std::getenv("SDL_SOUNDFONTS");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : defaultSoundFonts;
}

void stopPlayer() {
    if (audioState == AudioState::open) {
        audio->stopMusic();
        platform::noteSound(platform::SoundEvent::musicStop);
    }
}

MCIERROR openSequencer(DWORD_PTR flags, MCI_OPEN_PARMSA* parameters, std::string& fields) {
    if (parameters == nullptr) {
        return MCIERR_NULL_PARAMETER_BLOCK;
    }
    const char* type = (flags & MCI_OPEN_TYPE) != 0 ? parameters->lpstrDeviceType : nullptr;
    const char* element = (flags & MCI_OPEN_ELEMENT) != 0 ? parameters->lpstrElementName : nullptr;
    fields += ",\"type\":" + (type != nullptr ? jsonString(type) : std::string("null"));
    fields += ",\"element\":" + (element != nullptr ? jsonString(element) : std::string("null"));
    if ((flags & ~static_cast<DWORD_PTR>(MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_WAIT)) != 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (type == nullptr || strcasecmp(type, "sequencer") != 0) {
        return MCIERR_INVALID_DEVICE_NAME;
    }
    if (element == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    if (sequencer.id != 0) {
        return MCIERR_SEQ_PORT_INUSE;
    }
    std::string fonts = soundFonts();
    if (!openAudio() || !audio->makeSynthesiser(fonts)) {
        return MCIERR_SEQ_NOMIDIPRESENT;
    }
    if (!std::ifstream(element, std::ios::binary).good()) {
        return MCIERR_FILE_NOT_FOUND;
    }
    if (!startsWith(element, "MThd", 0)) {
        return MCIERR_INVALID_FILE;
    }
    std::ifstream in(element, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    if (!audio->isMidiFile(element) || file.empty()) {
        return MCIERR_INVALID_FILE;
    }
    sequencer = SequencerDevice{};
    sequencer.id = ++lastDeviceId;
    sequencer.file = std::move(file);
    parameters->wDeviceID = sequencer.id;
    fields += ",\"id\":" + std::to_string(sequencer.id);
    return 0;
}

MCIERROR querySequencer(DWORD_PTR flags, MCI_STATUS_PARMS* parameters, std::string& fields) {
    if (parameters == nullptr) {
        return MCIERR_NULL_PARAMETER_BLOCK;
    }
    fields += ",\"item\":" + std::to_string(parameters->dwItem);
    if ((flags & MCI_STATUS_ITEM) == 0) {
        return MCIERR_MISSING_PARAMETER;
    }
    if ((flags & ~static_cast<DWORD_PTR>(MCI_STATUS_ITEM | MCI_WAIT)) != 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (parameters->dwItem != MCI_SEQ_STATUS_PORT) {
        return MCIERR_BAD_CONSTANT;
    }
    // The synthesiser is the sequencer's one output port.
    parameters->dwReturn = 0;
    return 0;
}

// Plays the file once from its beginning; a device that is already playing
// goes on, and the notice of the earlier play is superseded.
MCIERROR playSequencer(DWORD_PTR flags, MCI_PLAY_PARMS* parameters) {
    if ((flags & MCI_NOTIFY) != 0 && parameters == nullptr) {
        return MCIERR_NULL_PARAMETER_BLOCK;
    }
    if ((flags & ~static_cast<DWORD_PTR>(MCI_NOTIFY)) != 0) {
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
    if (sequencer.playing) {
        endPlay(MCI_NOTIFY_SUPERSEDED);
    } else {
        if (!audio->startMusic(sequencer.file)) {
            return MCIERR_HARDWARE;
        }
        platform::noteSound(platform::SoundEvent::musicStart, sequencer.file, soundFonts());
    }
    sequencer.playing = true;
    if ((flags & MCI_NOTIFY) != 0) {
        sequencer.notifyWindow = reinterpret_cast<HWND>(parameters->dwCallback);
    }
    return 0;
}

void closeSequencer() {
    endPlay(MCI_NOTIFY_ABORTED);
    stopPlayer();
    sequencer = SequencerDevice{};
}

const char* commandName(UINT message) {
    switch (message) {
        case MCI_OPEN:
            return "MCI_OPEN";
        case MCI_CLOSE:
            return "MCI_CLOSE";
        case MCI_PLAY:
            return "MCI_PLAY";
        case MCI_STATUS:
            return "MCI_STATUS";
        default:
            return nullptr;
    }
}

MCIERROR sendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters,
                     std::string& fields) {
    if (message == MCI_OPEN) {
        return device == 0 ? openSequencer(flags, reinterpret_cast<MCI_OPEN_PARMSA*>(parameters), fields)
                           : MCIERR_INVALID_DEVICE_ID;
    }
    if (commandName(message) == nullptr) {
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    if (device == 0 || device != sequencer.id) {
        return MCIERR_INVALID_DEVICE_ID;
    }
    switch (message) {
        case MCI_STATUS:
            return querySequencer(flags, reinterpret_cast<MCI_STATUS_PARMS*>(parameters), fields);
        case MCI_PLAY:
            return playSequencer(flags, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
        default:
            if ((flags & ~static_cast<DWORD_PTR>(MCI_WAIT)) != 0) {
                return MCIERR_UNSUPPORTED_FUNCTION;
            }
            closeSequencer();
            return 0;
    }
}

}  // namespace

BOOL WINAPI PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
    BOOL result = playSound(sound, flags);
    traceEvent("PlaySoundA", "\"sound\":" + (sound != nullptr ? jsonString(sound) : std::string("null")) +
                                 ",\"flags\":" + std::to_string(flags) +
                                 ",\"result\":" + std::to_string(result));
    return result;
}

MCIERROR WINAPI mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
    // A notice due from the audio thread goes out before anything this command changes.
    deliverSoundNotices();
    std::string fields;
    MCIERROR result = sendCommand(device, message, flags, parameters, fields);
    const char* name = commandName(message);
    traceEvent("mciSendCommandA",
               "\"device\":" + std::to_string(device) +
                   ",\"command\":" + (name != nullptr ? jsonString(name) : std::to_string(message)) +
                   ",\"flags\":" + std::to_string(flags) + fields + ",\"result\":" + std::to_string(result));
    return result;
}

void deliverSoundNotices() {
    if (audioState == AudioState::open && audio->takeMusicEnd() && sequencer.playing) {
        endPlay(MCI_NOTIFY_SUCCESSFUL);
    }
}

void closeAudio() {
    if (audioState == AudioState::open) {
        if (sequencer.id != 0) {
            sequencer.notifyWindow = nullptr;
            closeSequencer();
        }
        stopSound();
        audio->close();
    }
    audioState = AudioState::closed;
}
