// The sound service's record of what it has the sound plugin play and stop,
// with the clock's time (recording.cpp), from which the tools' videos get
// their sound (host.h: recordSounds, mixRecordedSounds). Window thread only.
#pragma once

#include <string>
#include <vector>

namespace platform {

enum class SoundEvent { waveStart, waveStop, musicStart, musicStop };

// Notes a start or stop at the clock's time while recording. A start gives
// the bytes of its WAV or MIDI file; a music start also the soundfonts its
// synthesiser was made with.
void noteSound(SoundEvent event, const std::vector<char>& file = {}, const std::string& fonts = {});

}  // namespace platform
