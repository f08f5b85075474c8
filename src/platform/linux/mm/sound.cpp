// PlaySoundA and the part of the MCI sequencer the show uses, on SDL2_mixer:
// WAV sounds on one mixer channel, MIDI music through FluidSynth with the
// General MIDI soundfont. The audio device opens at the first sound or music;
// without one every call fails quietly.
#include "platform/linux/mm/sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/host/host.h"
#include "platform/linux/kernel/trace.h"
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
    fluid_player_t* player = nullptr;  // the play in progress or over, if any
    bool playing = false;              // from MCI_PLAY until the end of the file or MCI_CLOSE
    HWND notifyWindow = nullptr;       // where the pending notice of that play goes, if any
};

// One FluidSynth synthesiser with the soundfonts loaded, made at the first
// music open and kept until the audio device closes; each play is a player of
// its own on it, rendered into the mixer's music stream. A synthesiser per
// open would load the soundfont again every time the show restarts its music,
// and FluidSynth leaves a little memory behind with each synthesiser it frees:
// a screen saver that runs for days would grow without end.
struct KeptSynthesiser {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int channels = 2;  // of the mixer's output
    int sampleRate = 44100;
};

AudioState audioState = AudioState::closed;
KeptSynthesiser keptSynthesiser;
Mix_Chunk* currentSound = nullptr;
SequencerDevice sequencer;
MCIDEVICEID lastDeviceId = 0;

// Set on the audio thread when the player has played the whole file.
std::atomic<bool> musicEnded{false};

// The mixer's music stream, on the audio thread: the synthesiser's output.
// The player is only changed with the audio locked.
void SDLCALL renderMusic(void* data, Uint8* stream, int length) {
    auto* player = static_cast<fluid_player_t*>(data);
    const int channels = keptSynthesiser.channels;
    const int frames = length / static_cast<int>(sizeof(Sint16)) / channels;
    auto* samples = reinterpret_cast<Sint16*>(stream);
    if (channels >= 2) {
        fluid_synth_write_s16(keptSynthesiser.synth, frames, samples, 0, channels, samples, 1, channels);
    } else {
        thread_local std::vector<Sint16> right;
        right.resize(static_cast<std::size_t>(frames));
        fluid_synth_write_s16(keptSynthesiser.synth, frames, samples, 0, 1, right.data(), 0, 1);
    }
    if (fluid_player_get_status(player) == FLUID_PLAYER_DONE) {
        musicEnded.store(true);
    }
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
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(1);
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

// The kept synthesiser, made once with every soundfont of the list that loads.
bool makeSynthesiser(const std::string& fonts) {
    if (keptSynthesiser.synth != nullptr) {
        return true;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0 || format != AUDIO_S16SYS || channels < 1) {
        return false;
    }
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) {
        return false;
    }
    fluid_settings_setnum(settings, "synth.sample-rate", frequency);
    fluid_settings_setnum(settings, "synth.gain", 0.6);
    fluid_synth_t* synth = new_fluid_synth(settings);
    int loaded = 0;
    for (std::size_t start = 0; synth != nullptr && start <= fonts.size();) {
        std::size_t end = fonts.find_first_of(":;", start);
        if (end == std::string::npos) {
            end = fonts.size();
        }
        std::string path = fonts.substr(start, end - start);
        if (!path.empty() && std::ifstream(path, std::ios::binary).good() &&
            fluid_synth_sfload(synth, path.c_str(), 1) != FLUID_FAILED) {
            ++loaded;
        }
        start = end + 1;
    }
    if (loaded == 0) {
        if (synth != nullptr) {
            delete_fluid_synth(synth);
        }
        delete_fluid_settings(settings);
        return false;
    }
    keptSynthesiser = KeptSynthesiser{settings, synth, channels, frequency};
    return true;
}

// Stops and frees the device's player; the music stream goes quiet first.
void stopPlayer() {
    if (sequencer.player == nullptr) {
        return;
    }
    Mix_HookMusic(nullptr, nullptr);
    fluid_player_stop(sequencer.player);
    delete_fluid_player(sequencer.player);
    sequencer.player = nullptr;
    fluid_synth_all_sounds_off(keptSynthesiser.synth, -1);
    fluid_synth_system_reset(keptSynthesiser.synth);
    // The reverb and chorus still ring with what was played; a second of
    // silence rendered away empties them, so the next play starts clean.
    std::vector<Sint16> flush(2 * 4096);
    for (int frames = 0; frames < keptSynthesiser.sampleRate; frames += 4096)
        fluid_synth_write_s16(keptSynthesiser.synth, 4096, flush.data(), 0, 2, flush.data(), 1, 2);
    musicEnded.store(false);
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
    if (!openAudio() || !makeSynthesiser(fonts)) {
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
    if (!fluid_is_midifile(element) || file.empty()) {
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
        stopPlayer();
        fluid_player_t* player = new_fluid_player(keptSynthesiser.synth);
        if (player == nullptr ||
            fluid_player_add_mem(player, sequencer.file.data(), sequencer.file.size()) != FLUID_OK ||
            fluid_player_play(player) != FLUID_OK) {
            if (player != nullptr) {
                delete_fluid_player(player);
            }
            return MCIERR_HARDWARE;
        }
        sequencer.player = player;
        Mix_HookMusic(renderMusic, player);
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
    if (!musicEnded.exchange(false)) {
        return;
    }
    if (sequencer.playing && sequencer.player != nullptr &&
        fluid_player_get_status(sequencer.player) == FLUID_PLAYER_DONE) {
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
        Mix_CloseAudio();
        Mix_Quit();
        if (keptSynthesiser.synth != nullptr) {
            delete_fluid_synth(keptSynthesiser.synth);
        }
        if (keptSynthesiser.settings != nullptr) {
            delete_fluid_settings(keptSynthesiser.settings);
        }
        keptSynthesiser = {};
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    audioState = AudioState::closed;
    musicEnded.store(false);
}
