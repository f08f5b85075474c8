// What the sound plugin (audio.cpp: SDL2_mixer, FluidSynth, ALSA) gives the
// sound service (sound.cpp): the audio device, one WAV sound on one mixer
// channel and MIDI music through one kept synthesiser. Window thread only.
#pragma once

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
};

}  // namespace platform
