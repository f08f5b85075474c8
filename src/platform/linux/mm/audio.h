// What the sound plugin (audio.cpp: SDL2_mixer, FluidSynth, ALSA) gives the
// sound service (sound.cpp): the audio device, one WAV sound on one mixer
// channel and MIDI music through one kept synthesiser; and, for recordings
// (recording.cpp), the same sounds and music as samples. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct AudioService {
    // Opens the audio device; false when there is none.
    bool (*open)();
    // Stops everything, frees the synthesiser and closes the device.
    void (*close)();
    // Plays the WAV file once on the sound channel, instead of any sound before it.
    bool (*playWave)(const char* path);
    void (*stopWave)();
    // Makes the kept synthesiser, once, with every soundfont of the list
    // (separated by ':' or ';') that loads; false when none does.
    bool (*makeSynthesiser)(const std::string& fonts);
    bool (*isMidiFile)(const char* path);
    // Plays the MIDI file from its beginning on a fresh player; false when
    // the synthesiser cannot.
    bool (*startMusic)(const std::vector<char>& file);
    // Stops and frees the player, leaving the synthesiser quiet and clean.
    void (*stopMusic)();
    // Whether the music has played to its end since the last call; one atomic
    // read when it has not.
    bool (*takeMusicEnd)();
    // The WAV file as 16-bit stereo frames at sampleRate, converted as the
    // mixer converts a sound it plays; false when it cannot be read. Needs
    // no audio device.
    bool (*decodeWave)(const std::vector<char>& file, int sampleRate, std::vector<std::int16_t>& frames);
    // The first frameCount 16-bit stereo frames at sampleRate of the MIDI file
    // played from its beginning (silence after its end), on a synthesiser of
    // its own made as the kept one is, whose player keeps time by the samples
    // rendered; false when it cannot. Needs no audio device.
    bool (*renderMusic)(const std::vector<char>& file, const std::string& fonts, int sampleRate,
                        std::int64_t frameCount, std::vector<std::int16_t>& frames);
};

}  // namespace platform
