// The platform's sound service and sequencer under the show's sound
// operations: what is heard (through SDL's disk driver), which WAV files play,
// how the sequencer fails, and that no audio device means silence, not faults.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "audio.h"
#include "platform/winapi.h"
#include "sound/sound.h"

namespace {

constexpr DWORD soundFlags = SND_FILENAME | SND_ASYNC;

// Everything after the stop (writtenAtStop bytes had been written when it
// returned, plus the slack) is exact silence, and there is enough of it to
// mean something.
void expectSilenceAfter(const std::vector<std::int16_t>& samples, std::uintmax_t writtenAtStop) {
    std::size_t from = writtenAtStop / 4 + stopSlackFrames;
    ASSERT_GT(samples.size() / 2, from + outputRate / 4) << "too little audio after the stop";
    EXPECT_EQ(peak(channel(samples, 0, from, SIZE_MAX)), 0);
    EXPECT_EQ(peak(channel(samples, 1, from, SIZE_MAX)), 0);
}

TEST_F(DiskAudioTest, AlsaSoundIsHeardUntilTheNullSoundStopsIt) {
    ASSERT_TRUE(PlaySoundA(alsaSound.c_str(), nullptr, soundFlags));
    waitForAudio(0.4);
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0));
    std::uintmax_t atStop = written();
    waitForAudio(0.6);
    std::vector<std::int16_t> samples = finish();

    EXPECT_GT(peak(channel(samples, 0, 0, atStop / 4)), 8000);
    EXPECT_GT(peak(channel(samples, 1, 0, atStop / 4)), 8000);
    expectSilenceAfter(samples, atStop);
}

TEST_F(DiskAudioTest, GameMusicIsHeardUntilItsDeviceCloses) {
    musicDevice = 0;
    ASSERT_EQ(playMusic(nullptr, gameMusic.c_str()), 0u);
    EXPECT_NE(musicDevice, 0u);
    waitForAudio(0.6);
    stopMusic();
    std::uintmax_t atStop = written();
    waitForAudio(0.6);
    std::vector<std::int16_t> samples = finish();

    EXPECT_GT(rms(channel(samples, 0, 0, atStop / 4)), 1000);
    expectSilenceAfter(samples, atStop);
}

// The show closes and opens its music again at every start of its first
// slide: the music must start again from its beginning, here a second of
// silence before a note, not go on where it was stopped.
TEST_F(DiskAudioTest, MusicOpenedAgainStartsFromItsBeginning) {
    std::string path = writeFile("rest.mid", shortMidi(3000, 1000));
    ASSERT_EQ(playMusic(nullptr, path.c_str()), 0u);
    waitForAudio(1.6);
    stopMusic();
    std::uintmax_t atFirstStop = written();
    ASSERT_EQ(playMusic(nullptr, path.c_str()), 0u);
    std::uintmax_t atRestart = written();
    waitForAudio(1.6);
    std::vector<std::int16_t> samples = finish();

    // The note was heard before the stop; after the restart the rest comes first.
    std::size_t restart = atRestart / 4 + stopSlackFrames;
    EXPECT_GT(peak(channel(samples, 0, 0, atFirstStop / 4)), 1000);
    // FluidSynth's silence carries a dither of a step or two.
    EXPECT_LT(peak(channel(samples, 0, restart, restart + outputRate / 2)), 50);
    EXPECT_GT(peak(channel(samples, 0, restart + outputRate, samples.size() / 2)), 1000);
    std::filesystem::remove(path);
}

TEST_F(DiskAudioTest, NewSoundReplacesThePlayingOne) {
    std::string low =
        writeFile("low.wav", riffWave({pcmFormat(1, 44100, 16), sineData({440}, 44100, 16, 3)}));
    std::string high =
        writeFile("high.wav", riffWave({pcmFormat(1, 44100, 16), sineData({660}, 44100, 16, 3)}));
    ASSERT_TRUE(PlaySoundA(low.c_str(), nullptr, soundFlags));
    waitForAudio(0.3);
    ASSERT_TRUE(PlaySoundA(high.c_str(), nullptr, soundFlags));
    std::uintmax_t atSwitch = written();
    waitForAudio(0.5);
    std::uintmax_t atEnd = written();
    std::vector<std::int16_t> samples = finish();

    std::vector<std::int16_t> after = channel(samples, 0, atSwitch / 4 + stopSlackFrames, atEnd / 4);
    ASSERT_GT(after.size(), static_cast<std::size_t>(outputRate / 10));
    EXPECT_NEAR(crossingsPerSecond(after), 2 * 660, 2 * 660 * 0.03);
    // One sine at half scale, not two mixed.
    EXPECT_NEAR(peak(after), 16384, 16384 * 0.05);
    std::filesystem::remove(low);
    std::filesystem::remove(high);
}

// A WAV file as some Windows program may write it, and the sine on each
// output channel that playing it must give.
struct WaveCase {
    const char* name;
    std::vector<RiffChunk> chunks;  // empty: the file is testData(fixture)
    const char* fixture;
    double leftHz;
    double rightHz;
    int peakValue;
};

void PrintTo(const WaveCase& wave, std::ostream* out) {
    *out << wave.name;
}

std::vector<RiffChunk> withChunks(std::vector<RiffChunk> before, std::vector<RiffChunk> format,
                                  std::vector<RiffChunk> after) {
    before.insert(before.end(), format.begin(), format.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

RiffChunk textChunk(const char* id, const std::string& text) {
    return RiffChunk{id, std::vector<std::uint8_t>(text.begin(), text.end())};
}

std::vector<WaveCase> waveCases() {
    RiffChunk info =
        textChunk("LIST", std::string("INFO") + "ISFT" + std::string("\x0e\0\0\0", 4) + "Sound Recorder");
    RiffChunk fact{"fact", {0x60, 0x6d, 0x00, 0x00}};
    RiffChunk cue{"cue ", std::vector<std::uint8_t>(4 + 24, 0)};
    cue.body[0] = 1;
    return {
        {"Pcm16Mono44100",
         {pcmFormat(1, 44100, 16), sineData({440}, 44100, 16, 1)},
         nullptr,
         440,
         440,
         16384},
        {"Pcm16Mono48000",
         {pcmFormat(1, 48000, 16), sineData({440}, 48000, 16, 1)},
         nullptr,
         440,
         440,
         16384},
        {"Pcm16Stereo22050",
         {pcmFormat(2, 22050, 16), sineData({440, 660}, 22050, 16, 1)},
         nullptr,
         440,
         660,
         16384},
        {"Pcm8Mono11025", {pcmFormat(1, 11025, 8), sineData({440}, 11025, 8, 1)}, nullptr, 440, 440, 16384},
        {"Pcm8Stereo8000",
         {pcmFormat(2, 8000, 8), sineData({440, 660}, 8000, 8, 1)},
         nullptr,
         440,
         660,
         16384},
        {"Pcm16Stereo32000",
         {pcmFormat(2, 32000, 16), sineData({660, 440}, 32000, 16, 1)},
         nullptr,
         660,
         440,
         16384},
        {"ListFactAndCueChunks",
         withChunks({}, {pcmFormat(1, 22050, 16), fact, info}, {sineData({440}, 22050, 16, 1), cue}), nullptr,
         440, 440, 16384},
        // An odd-sized chunk before the data and an odd number of 8-bit samples
        // in it: both are followed by a pad byte that is not part of them.
        {"OddSizedChunks",
         {pcmFormat(1, 11025, 8),
          textChunk("LIST",
                    std::string("INFO") + "INAM" + std::string("\x05\0\0\0", 4) + std::string("Tone", 5)),
          sineData({440}, 11025, 8, 1), info},
         nullptr,
         440,
         440,
         16384},
        {"MsAdpcm", {}, "sine_adpcm_ms.wav", 440, 440, 4096},
        {"ImaAdpcm", {}, "sine_adpcm_ima_wav.wav", 440, 440, 4096},
    };
}

class WaveFormatTest : public DiskAudioTest, public ::testing::WithParamInterface<WaveCase> {};

TEST_P(WaveFormatTest, PlaysItsSineOnBothChannels) {
    const WaveCase& wave = GetParam();
    bool own = wave.fixture == nullptr;
    std::string path = own ? writeFile("sound.wav", riffWave(wave.chunks)) : testData(wave.fixture);
    ASSERT_TRUE(PlaySoundA(path.c_str(), nullptr, soundFlags));
    waitForAudio(0.5);
    std::vector<std::int16_t> samples = finish();

    // A quarter second from just after the sound begins.
    std::size_t begin = firstLoudFrame(samples, 200) + outputRate / 50;
    std::size_t end = begin + outputRate / 4;
    ASSERT_LE(end, samples.size() / 2) << "the sound did not start";
    std::vector<std::int16_t> left = channel(samples, 0, begin, end);
    std::vector<std::int16_t> right = channel(samples, 1, begin, end);
    EXPECT_NEAR(crossingsPerSecond(left), 2 * wave.leftHz, 2 * wave.leftHz * 0.03);
    EXPECT_NEAR(crossingsPerSecond(right), 2 * wave.rightHz, 2 * wave.rightHz * 0.03);
    EXPECT_NEAR(peak(left), wave.peakValue, wave.peakValue * 0.1);
    EXPECT_NEAR(peak(right), wave.peakValue, wave.peakValue * 0.1);
    if (own) {
        std::filesystem::remove(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WaveFormatTest, ::testing::ValuesIn(waveCases()),
                         [](const ::testing::TestParamInfo<WaveCase>& info) { return info.param.name; });

// Loudness of successive 10 ms stretches.
std::vector<double> envelope(const std::vector<std::int16_t>& samples) {
    std::vector<double> result;
    std::size_t step = outputRate / 100;
    for (std::size_t begin = 0; begin + step <= samples.size(); begin += step) {
        result.push_back(
            rms(std::vector<std::int16_t>(samples.begin() + begin, samples.begin() + begin + step)));
    }
    return result;
}

double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    std::size_t n = std::min(a.size(), b.size());
    double meanA = 0, meanB = 0;
    for (std::size_t i = 0; i < n; ++i) {
        meanA += a[i] / n;
        meanB += b[i] / n;
    }
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ab += (a[i] - meanA) * (b[i] - meanB);
        aa += (a[i] - meanA) * (a[i] - meanA);
        bb += (b[i] - meanB) * (b[i] - meanB);
    }
    return ab / std::sqrt(aa * bb);
}

// The ALSA sound converted to each ADPCM format sounds like the original: the
// same loudness, rising and falling with it over its first second.
TEST_F(DiskAudioTest, AdpcmConversionsOfTheAlsaSoundMatchTheOriginal) {
    auto play = [this](const std::string& path) {
        EXPECT_TRUE(PlaySoundA(path.c_str(), nullptr, soundFlags)) << path;
        waitForAudio(1.3);
        std::vector<std::int16_t> samples = finish();
        std::size_t begin = firstLoudFrame(samples, 200);
        return channel(samples, 0, begin, begin + outputRate);
    };
    std::vector<std::int16_t> original = play(alsaSound);
    ASSERT_GT(rms(original), 1000);
    for (const char* name : {"front_center_adpcm_ms.wav", "front_center_adpcm_ima_wav.wav"}) {
        std::vector<std::int16_t> converted = play(testData(name));
        EXPECT_NEAR(rms(converted) / rms(original), 1.0, 0.1) << name;
        EXPECT_GT(correlation(envelope(converted), envelope(original)), 0.95) << name;
    }
}

TEST_F(AudioTest, SoundsThatCannotPlayFailWithoutStoppingTheService) {
    std::string midi = writeFile("music.wav", shortMidi(200));
    std::string empty = writeFile("empty.wav", {});
    std::string truncated = writeFile("truncated.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'});
    for (const std::string& path : {(dir / "missing.wav").string(), midi, empty, truncated}) {
        EXPECT_FALSE(PlaySoundA(path.c_str(), nullptr, soundFlags)) << path;
    }
    // Only file names played asynchronously are offered.
    EXPECT_FALSE(PlaySoundA(alsaSound.c_str(), nullptr, SND_FILENAME));
    EXPECT_FALSE(PlaySoundA("SystemAsterisk", nullptr, SND_ASYNC));
    EXPECT_TRUE(PlaySoundA(alsaSound.c_str(), nullptr, soundFlags));
    for (const std::string& path : {midi, empty, truncated}) {
        std::filesystem::remove(path);
    }
}

MCIERROR openSequencer(const std::string& path, MCIDEVICEID* device, const char* type = "sequencer") {
    MCI_OPEN_PARMSA open{};
    open.lpstrDeviceType = type;
    open.lpstrElementName = path.c_str();
    MCIERROR error =
        mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    *device = open.wDeviceID;
    return error;
}

MCIERROR closeDevice(MCIDEVICEID device) {
    return mciSendCommandA(device, MCI_CLOSE, 0, 0);
}

TEST_F(AudioTest, SequencerOpensOnlyMidiFilesAndOneAtATime) {
    std::string notMidi =
        writeFile("music.mid", riffWave({pcmFormat(1, 8000, 8), sineData({440}, 8000, 8, 0.1)}));
    MCIDEVICEID device = 0;
    EXPECT_EQ(openSequencer((dir / "missing.mid").string(), &device), MCIERR_FILE_NOT_FOUND);
    EXPECT_EQ(openSequencer(notMidi, &device), MCIERR_INVALID_FILE);
    EXPECT_EQ(openSequencer(gameMusic, &device, "waveaudio"), MCIERR_INVALID_DEVICE_NAME);

    MCIDEVICEID first = 0;
    ASSERT_EQ(openSequencer(gameMusic, &first), 0u);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(openSequencer(gameMusic, &device), MCIERR_SEQ_PORT_INUSE);
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_SEQ_STATUS_PORT;
    EXPECT_EQ(mciSendCommandA(first, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)), 0u);
    EXPECT_EQ(closeDevice(first), 0u);
    EXPECT_EQ(closeDevice(first), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mciSendCommandA(first, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)),
              MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(closeDevice(0), MCIERR_INVALID_DEVICE_ID);

    // Every open gives a new identifier, so a stale one never closes a newer device.
    MCIDEVICEID second = 0;
    ASSERT_EQ(openSequencer(gameMusic, &second), 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(closeDevice(first), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(closeDevice(second), 0u);
    std::filesystem::remove(notMidi);
}

TEST_F(AudioTest, PlayMusicKeepsTheDeviceOfTheLastSuccessfulOpen) {
    musicDevice = 0;
    ASSERT_EQ(playMusic(nullptr, gameMusic.c_str()), 0u);
    MCIDEVICEID playing = musicDevice;
    EXPECT_NE(playing, 0u);
    // The device is busy: this open fails and musicDevice stays.
    EXPECT_EQ(playMusic(nullptr, gameMusic.c_str()), MCIERR_SEQ_PORT_INUSE);
    EXPECT_EQ(musicDevice, playing);
    stopMusic();
    EXPECT_EQ(closeDevice(playing), MCIERR_INVALID_DEVICE_ID);
    // Closed but not forgotten; stopping again fails harmlessly.
    EXPECT_EQ(musicDevice, playing);
    stopMusic();
    ASSERT_EQ(playMusic(nullptr, gameMusic.c_str()), 0u);
    EXPECT_NE(musicDevice, playing);
    stopMusic();
}

TEST_F(AudioTest, MissingSoundfontMeansNoMusicDevice) {
    setenv("SDL_SOUNDFONTS", (dir / "missing.sf2").c_str(), 1);
    musicDevice = 5;
    EXPECT_EQ(playMusic(nullptr, gameMusic.c_str()), MCIERR_SEQ_NOMIDIPRESENT);
    EXPECT_EQ(musicDevice, 5u);
    stopMusic();
    // The sounds still play.
    EXPECT_TRUE(PlaySoundA(alsaSound.c_str(), nullptr, soundFlags));
}

TEST_F(AudioTest, WithoutAnAudioDeviceEveryCallFailsQuietly) {
    useDriver("nosuchdevice");
    musicDevice = 3;
    EXPECT_FALSE(PlaySoundA(alsaSound.c_str(), nullptr, soundFlags));
    playSoundFile(alsaSound.c_str());
    EXPECT_EQ(playMusic(nullptr, gameMusic.c_str()), MCIERR_SEQ_NOMIDIPRESENT);
    EXPECT_EQ(musicDevice, 3u);
    stopMusic();
    EXPECT_EQ(closeDevice(3), MCIERR_INVALID_DEVICE_ID);
    EXPECT_TRUE(PlaySoundA(nullptr, nullptr, 0));
}

}  // namespace
