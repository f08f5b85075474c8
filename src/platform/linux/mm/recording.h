// The sound service's record of what it has the sound plugin play and stop,
// with the clock's time (recording.cpp), from which the tools' videos get
// their sound (recordSounds, mixRecordedSounds, below). Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/types.h"

namespace platform {

enum class SoundEvent { waveStart, waveStop, musicStart, musicStop };

// Notes a start or stop at the clock's time while recording. A start gives
// the bytes of its WAV or MIDI file; a music start also the soundfonts its
// synthesiser was made with.
void noteSound(SoundEvent event, const std::vector<char>& file = {}, const std::string& fonts = {});

}  // namespace platform

// The sound of a show played on the virtual clock. After recordSounds the
// sound service keeps every WAV sound and music it starts and stops, with the
// clock's time; mixRecordedSounds gives what was heard from clock time `from`
// on as frameCount 16-bit stereo frames at sampleRate: the music rendered by
// the player's synthesiser and soundfonts, and the one sound at a time,
// added as the player's mixer adds them. It returns false when a recorded
// sound or music could not be rendered (the rest is mixed all the same).
void recordSounds();
bool mixRecordedSounds(DWORD from, int sampleRate, std::int64_t frameCount, std::vector<std::int16_t>& frames);
