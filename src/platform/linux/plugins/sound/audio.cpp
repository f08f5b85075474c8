// The sound plugin: the audio device on SDL2_mixer, WAV sounds on one mixer
// channel, and MIDI music through FluidSynth rendered into the mixer's music
// stream. The sound service (sound.cpp) keeps the Windows side.
#include "platform/linux/mm/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <fstream>

namespace platform {

namespace {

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

KeptSynthesiser keptSynthesiser;
Mix_Chunk* currentSound = nullptr;
fluid_player_t* player = nullptr;  // the play in progress or over, if any

// Set on the audio thread when the player has played the whole file.
std::atomic<bool> musicEnded{false};

// The mixer's music stream, on the audio thread: the synthesiser's output.
// The player is only changed with the audio locked.
void SDLCALL renderMusic(void* data, Uint8* stream, int length) {
    auto* playing = static_cast<fluid_player_t*>(data);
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
    if (fluid_player_get_status(playing) == FLUID_PLAYER_DONE) {
        musicEnded.store(true);
    }
}

// ALSA's library reports a machine without a sound card on standard error at
// every try; the sound service fails quietly instead.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool open() {
    snd_lib_error_set_handler(ignoreAlsaError);
    // The program catches its own signals.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(1);
    return true;
}

void stopWave() {
    if (currentSound != nullptr) {
        Mix_HaltChannel(0);
        Mix_FreeChunk(currentSound);
        currentSound = nullptr;
    }
}

bool playWave(const char* path) {
    stopWave();
    Mix_Chunk* chunk = Mix_LoadWAV(path);
    if (chunk == nullptr) {
        return false;
    }
    if (Mix_PlayChannel(0, chunk, 0) < 0) {
        Mix_FreeChunk(chunk);
        return false;
    }
    currentSound = chunk;
    return true;
}

// A synthesiser at frequency with every soundfont of the list that loads,
// and its settings; false (nothing made) when none does.
bool newSynthesiser(const std::string& fonts, int frequency, bool timedBySamples, fluid_settings_t*& made,
                    fluid_synth_t*& madeSynth) {
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) {
        return false;
    }
    fluid_settings_setnum(settings, "synth.sample-rate", frequency);
    fluid_settings_setnum(settings, "synth.gain", 0.6);
    if (timedBySamples) {
        fluid_settings_setstr(settings, "player.timing-source", "sample");
    }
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
    made = settings;
    madeSynth = synth;
    return true;
}

bool makeSynthesiser(const std::string& fonts) {
    if (keptSynthesiser.synth != nullptr) {
        return true;
    }
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &channels) == 0 || format != AUDIO_S16SYS || channels < 1) {
        return false;
    }
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    if (!newSynthesiser(fonts, frequency, false, settings, synth)) {
        return false;
    }
    keptSynthesiser = KeptSynthesiser{settings, synth, channels, frequency};
    return true;
}

bool isMidiFile(const char* path) {
    return fluid_is_midifile(path);
}

// The music stream goes quiet first.
void stopMusic() {
    if (player == nullptr) {
        return;
    }
    Mix_HookMusic(nullptr, nullptr);
    fluid_player_stop(player);
    delete_fluid_player(player);
    player = nullptr;
    fluid_synth_all_sounds_off(keptSynthesiser.synth, -1);
    fluid_synth_system_reset(keptSynthesiser.synth);
    // The reverb and chorus still ring with what was played; a second of
    // silence rendered away empties them, so the next play starts clean.
    std::vector<Sint16> flush(2 * 4096);
    for (int frames = 0; frames < keptSynthesiser.sampleRate; frames += 4096)
        fluid_synth_write_s16(keptSynthesiser.synth, 4096, flush.data(), 0, 2, flush.data(), 1, 2);
    musicEnded.store(false);
}

bool startMusic(const std::vector<char>& file) {
    stopMusic();
    fluid_player_t* fresh = new_fluid_player(keptSynthesiser.synth);
    if (fresh == nullptr || fluid_player_add_mem(fresh, file.data(), file.size()) != FLUID_OK ||
        fluid_player_play(fresh) != FLUID_OK) {
        if (fresh != nullptr) {
            delete_fluid_player(fresh);
        }
        return false;
    }
    player = fresh;
    Mix_HookMusic(renderMusic, fresh);
    return true;
}

bool takeMusicEnd() {
    return musicEnded.exchange(false) && player != nullptr && fluid_player_get_status(player) == FLUID_PLAYER_DONE;
}

bool decodeWave(const std::vector<char>& file, int sampleRate, std::vector<std::int16_t>& frames) {
    SDL_AudioSpec wave{};
    Uint8* samples = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1, &wave, &samples,
                       &length) == nullptr) {
        return false;
    }
    SDL_AudioCVT conversion;
    if (SDL_BuildAudioCVT(&conversion, wave.format, wave.channels, wave.freq, AUDIO_S16SYS, 2, sampleRate) < 0) {
        SDL_FreeWAV(samples);
        return false;
    }
    std::vector<Uint8> buffer(static_cast<std::size_t>(length) * std::max(conversion.len_mult, 1));
    std::copy_n(samples, length, buffer.begin());
    SDL_FreeWAV(samples);
    conversion.buf = buffer.data();
    conversion.len = static_cast<int>(length);
    if (conversion.needed && SDL_ConvertAudio(&conversion) < 0) {
        return false;
    }
    const int converted = conversion.needed ? conversion.len_cvt : static_cast<int>(length);
    frames.resize(static_cast<std::size_t>(converted) / sizeof(std::int16_t));
    std::copy_n(buffer.data(), frames.size() * sizeof(std::int16_t), reinterpret_cast<Uint8*>(frames.data()));
    return true;
}

bool renderMusic(const std::vector<char>& file, const std::string& fonts, int sampleRate, std::int64_t frameCount,
                 std::vector<std::int16_t>& frames) {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    if (!newSynthesiser(fonts, sampleRate, true, settings, synth)) {
        return false;
    }
    fluid_player_t* playing = new_fluid_player(synth);
    bool ok = playing != nullptr && fluid_player_add_mem(playing, file.data(), file.size()) == FLUID_OK &&
              fluid_player_play(playing) == FLUID_OK;
    frames.assign(static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0)) * 2, 0);
    constexpr std::int64_t block = 1024;
    for (std::int64_t done = 0; ok && done < frameCount; done += block) {
        const int count = static_cast<int>(std::min(block, frameCount - done));
        std::int16_t* out = frames.data() + done * 2;
        ok = fluid_synth_write_s16(synth, count, out, 0, 2, out, 1, 2) == FLUID_OK;
    }
    if (playing != nullptr) {
        fluid_player_stop(playing);
        delete_fluid_player(playing);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return ok;
}

void close() {
    stopMusic();
    stopWave();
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
    musicEnded.store(false);
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const AudioService vellumineAudioService = {
    .open = open,
    .close = close,
    .playWave = playWave,
    .stopWave = stopWave,
    .makeSynthesiser = makeSynthesiser,
    .isMidiFile = isMidiFile,
    .startMusic = startMusic,
    .stopMusic = stopMusic,
    .takeMusicEnd = takeMusicEnd,
    .decodeWave = decodeWave,
    .renderMusic = renderMusic,
};

}  // namespace platform
