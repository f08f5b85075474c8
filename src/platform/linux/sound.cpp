// PlaySoundA and the part of the MCI sequencer the show uses, on SDL2_mixer:
// WAV sounds on one mixer channel, MIDI music through FluidSynth with the
// General MIDI soundfont. The audio device opens at the first sound or music;
// without one every call fails quietly.
#include "platform/linux/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/linux/host.h"
#include "platform/linux/trace.h"
#include "platform/winapi.h"

namespace {

constexpr const char* defaultSoundFonts = "/usr/share/sounds/sf2/TimGM6mb.sf2";

enum class AudioState { closed, open, unavailable };

// The one sequencer device. id 0: none is open.
struct SequencerDevice {
    MCIDEVICEID id = 0;
    Mix_Music* music = nullptr;
    bool playing = false;         // from MCI_PLAY until the end of the file or MCI_CLOSE
    HWND notifyWindow = nullptr;  // where the pending notice of that play goes, if any
};

// The music loaded last, kept when its device closes. FluidSynth leaves a few
// kilobytes behind each time a MIDI file is loaded and freed, and the show
// opens the same music again at every pass through its slides: a screen saver
// that runs for days would grow without end. The same file (same device,
// inode, size and time of change) is played from the loaded copy.
struct LoadedMusic {
    Mix_Music* music = nullptr;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec changed {};
};

AudioState audioState = AudioState::closed;
Mix_Chunk* currentSound = nullptr;
SequencerDevice sequencer;
LoadedMusic loadedMusic;
MCIDEVICEID lastDeviceId = 0;

// Set on the audio thread when music ends (and by our own halts, which the
// window thread tells apart by its own state).
std::atomic<bool> musicEnded{false};

void SDLCALL onMusicEnded() {
    musicEnded.store(true);
}

// ALSA's library reports a machine without a sound card on standard error at
// every try; the sound service fails quietly instead.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool openAudio() {
    if (audioState == AudioState::open) {
        return true;
    }
    if (audioState == AudioState::unavailable) {
        return false;
    }
    audioState = AudioState::unavailable;
    snd_lib_error_set_handler(ignoreAlsaError);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    // FluidSynth only: the sequencer plays with the General MIDI soundfont or not at all.
    SDL_SetHint("SDL_MIXER_DISABLE_TIMIDITY", "1");
    SDL_SetHint("SDL_MIXER_DISABLE_NATIVEMIDI", "1");
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(1);
    Mix_HookMusicFinished(onMusicEnded);
    static bool closeAtExit = false;
    if (!closeAtExit) {
        closeAtExit = true;
        std::atexit(closeAudio);
    }
    audioState = AudioState::open;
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
    if (currentSound != nullptr) {
        Mix_HaltChannel(0);
        Mix_FreeChunk(currentSound);
        currentSound = nullptr;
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
    Mix_Chunk* chunk = Mix_LoadWAV(sound);
    if (chunk == nullptr) {
        return FALSE;
    }
    if (Mix_PlayChannel(0, chunk, 0) < 0) {
        Mix_FreeChunk(chunk);
        return FALSE;
    }
    currentSound = chunk;
    return TRUE;
}

// The soundfonts FluidSynth loads: SDL_SOUNDFONTS when set, else the Debian one.
// Usable when at least one of them is there.
std::string soundFonts() {
    const char* fromEnvironment = std::getenv("SDL_SOUNDFONTS");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : defaultSoundFonts;
}

void forgetLoadedMusic() {
    Mix_FreeMusic(loadedMusic.music);
    loadedMusic = LoadedMusic{};
}

// The music of the file at path: the loaded copy when it is the same file.
Mix_Music* loadMusic(const char* path, const std::string& fonts) {
    struct stat info {};
    if (stat(path, &info) != 0) {
        return nullptr;
    }
    if (loadedMusic.music != nullptr && loadedMusic.device == info.st_dev && loadedMusic.inode == info.st_ino &&
        loadedMusic.size == info.st_size && loadedMusic.changed.tv_sec == info.st_ctim.tv_sec &&
        loadedMusic.changed.tv_nsec == info.st_ctim.tv_nsec) {
        return loadedMusic.music;
    }
    forgetLoadedMusic();
    Mix_SetSoundFonts(fonts.c_str());
    SDL_RWops* file = SDL_RWFromFile(path, "rb");
    Mix_Music* music = file != nullptr ? Mix_LoadMUSType_RW(file, MUS_MID, SDL_TRUE) : nullptr;
    if (music != nullptr) {
        loadedMusic = LoadedMusic{music, info.st_dev, info.st_ino, info.st_size, info.st_ctim};
    }
    return music;
}

bool anySoundFontExists(const std::string& list) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(":;", start);
        if (end == std::string::npos) {
            end = list.size();
        }
        std::string path = list.substr(start, end - start);
        if (!path.empty() && std::ifstream(path, std::ios::binary).good()) {
            return true;
        }
        start = end + 1;
    }
    return false;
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
    if (type == nullptr || SDL_strcasecmp(type, "sequencer") != 0) {
        return MCIERR_INVALID_DEVICE_NAME;
    }
    if (element == nullptr) {
        return MCIERR_MISSING_PARAMETER;
    }
    if (sequencer.id != 0) {
        return MCIERR_SEQ_PORT_INUSE;
    }
    std::string fonts = soundFonts();
    if (!openAudio() || !anySoundFontExists(fonts) || (Mix_Init(MIX_INIT_MID) & MIX_INIT_MID) == 0) {
        return MCIERR_SEQ_NOMIDIPRESENT;
    }
    if (!std::ifstream(element, std::ios::binary).good()) {
        return MCIERR_FILE_NOT_FOUND;
    }
    if (!startsWith(element, "MThd", 0)) {
        return MCIERR_INVALID_FILE;
    }
    Mix_Music* music = loadMusic(element, fonts);
    if (music == nullptr) {
        return MCIERR_INVALID_FILE;
    }
    sequencer = SequencerDevice{++lastDeviceId, music};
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
    } else if (Mix_PlayMusic(sequencer.music, 1) != 0) {
        return MCIERR_HARDWARE;
    }
    sequencer.playing = true;
    if ((flags & MCI_NOTIFY) != 0) {
        sequencer.notifyWindow = reinterpret_cast<HWND>(parameters->dwCallback);
    }
    return 0;
}

// The music stays loaded (see LoadedMusic); it is freed with the audio device.
void closeSequencer() {
    endPlay(MCI_NOTIFY_ABORTED);
    Mix_HaltMusic();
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
    if (!musicEnded.exchange(false)) {
        return;
    }
    if (sequencer.playing && Mix_PlayingMusic() == 0) {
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
        forgetLoadedMusic();
        Mix_HookMusicFinished(nullptr);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    audioState = AudioState::closed;
    musicEnded.store(false);
}
