// The sound service's record and its mix (see recording.h and host.h): the
// WAV sounds and the music, rendered by the sound plugin as samples, placed at
// their clock times and added with saturation, as the player's mixer adds its
// music stream and its one sound channel.
#include "platform/linux/mm/recording.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/linux/kernel/kernel.h"
#include "platform/linux/kernel/plugins.h"
#include "platform/linux/mm/audio.h"

namespace platform {

namespace {

struct NotedSound {
    DWORD time;
    SoundEvent event;
    std::shared_ptr<const std::vector<char>> file;  // the same bytes are kept once
    std::string fonts;
};

struct Recording {
    bool on = false;
    std::vector<NotedSound> sounds;
    std::vector<std::shared_ptr<const std::vector<char>>> files;
};

Recording recording;

std::shared_ptr<const std::vector<char>> keptFile(const std::vector<char>& bytes) {
    for (const auto& file : recording.files)
        if (*file == bytes)
            return file;
    recording.files.push_back(std::make_shared<const std::vector<char>>(bytes));
    return recording.files.back();
}

// The frame at which clock time `time` falls, counted from `from`.
std::int64_t frameAt(DWORD time, DWORD from, int sampleRate) {
    const auto ms = static_cast<std::int64_t>(static_cast<std::int32_t>(time - from));
    return ms * sampleRate / 1000;
}

// Adds source frames [0, length) at frame `at` of the mix, within its frames.
void addAt(std::vector<std::int32_t>& mix, std::int64_t at, const std::vector<std::int16_t>& source,
           std::int64_t length) {
    const std::int64_t frames = static_cast<std::int64_t>(mix.size()) / 2;
    const std::int64_t first = std::max<std::int64_t>(0, -at);
    const std::int64_t last = std::min({length, static_cast<std::int64_t>(source.size()) / 2, frames - at});
    for (std::int64_t i = first; i < last; ++i) {
        mix[2 * (at + i)] += source[2 * i];
        mix[2 * (at + i) + 1] += source[2 * i + 1];
    }
}

// Where each start's sound ends: at the next stop or start of its kind, else never.
DWORD endOf(std::size_t start, bool& ends) {
    const bool wave = recording.sounds[start].event == SoundEvent::waveStart;
    for (std::size_t i = start + 1; i < recording.sounds.size(); ++i) {
        const SoundEvent event = recording.sounds[i].event;
        const bool sameKind = wave ? event == SoundEvent::waveStart || event == SoundEvent::waveStop
                                   : event == SoundEvent::musicStart || event == SoundEvent::musicStop;
        if (sameKind) {
            ends = true;
            return recording.sounds[i].time;
        }
    }
    ends = false;
    return 0;
}

}  // namespace

void noteSound(SoundEvent event, const std::vector<char>& file, const std::string& fonts) {
    if (!recording.on)
        return;
    NotedSound noted{GetTickCount(), event, nullptr, fonts};
    if (event == SoundEvent::waveStart || event == SoundEvent::musicStart)
        noted.file = keptFile(file);
    recording.sounds.push_back(std::move(noted));
}

}  // namespace platform

using namespace platform;

void recordSounds() {
    recording = {};
    recording.on = true;
}

bool mixRecordedSounds(DWORD from, int sampleRate, std::int64_t frameCount, std::vector<std::int16_t>& frames) {
    std::vector<std::int32_t> mix(static_cast<std::size_t>(std::max<std::int64_t>(frameCount, 0)) * 2, 0);
    const AudioService* audio = nullptr;
    bool ok = true;
    for (std::size_t i = 0; i < recording.sounds.size(); ++i) {
        const NotedSound& start = recording.sounds[i];
        if (start.event != SoundEvent::waveStart && start.event != SoundEvent::musicStart)
            continue;
        const std::int64_t at = frameAt(start.time, from, sampleRate);
        bool ends = false;
        const DWORD end = endOf(i, ends);
        const std::int64_t length = std::min(ends ? frameAt(end, from, sampleRate) : frameCount, frameCount) - at;
        if (length <= 0)
            continue;
        if (!audio)
            audio = pluginTable<AudioService>("sound.so", "vellumineAudioService", "sound and music");
        if (!audio)
            return false;
        std::vector<std::int16_t> sound;
        const bool rendered = start.event == SoundEvent::waveStart
                                  ? audio->decodeWave(*start.file, sampleRate, sound)
                                  : audio->renderMusic(*start.file, start.fonts, sampleRate, length, sound);
        if (!rendered) {
            ok = false;
            continue;
        }
        addAt(mix, at, sound, length);
    }
    frames.resize(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i)
        frames[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(
            mix[i], std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
    return ok;
}
