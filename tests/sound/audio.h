// Test helpers for sound: a private directory per test, the audio drivers SDL
// offers without hardware (disk writes what plays to a file, dummy discards
// it), WAV and MIDI files built from samples, and measures of what played.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The Debian packages' media the tests play.
inline const std::string alsaSound = "/usr/share/sounds/alsa/Front_Center.wav";
inline const std::string gameMusic = "/usr/share/games/openttd/baseset/openmsx/chuggachugga.mid";

// A file the build made beside the test (see CMakeLists.txt).
std::string testData(const std::string& name);

// Every test gets a private directory, also as TMPDIR, that must be empty
// again (apart from what the test removes itself) when it ends. The audio
// device is closed after each test so that the next one opens it anew.
class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Selects the SDL audio driver the device opens with next.
    static void useDriver(const char* driver);
    std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

    std::filesystem::path dir;

  private:
    std::optional<std::string> savedTmpdir;
};

// The disk driver writes 16-bit stereo frames at 44100 Hz, about in real time.
constexpr int outputRate = 44100;

class DiskAudioTest : public AudioTest {
  protected:
    void SetUp() override;
    // Bytes the driver has written so far.
    std::uintmax_t written() const;
    // Waits until the driver has written seconds of audio beyond what it had
    // written when the wait began (it fails the test after 20 s).
    void waitForAudio(double seconds) const;
    // Closes the device and returns every sample written, interleaved left, right.
    std::vector<std::int16_t> finish();

    std::filesystem::path output;
};

// Frames the driver may have mixed before a stop but written after it: the
// buffer being written, the next one and the file's own buffering.
constexpr std::size_t stopSlackFrames = 4 * 2048;

// One channel's samples, frames [begin, end) of interleaved stereo.
std::vector<std::int16_t> channel(const std::vector<std::int16_t>& samples, int which, std::size_t begin,
                                  std::size_t end);
int peak(const std::vector<std::int16_t>& samples);
double rms(const std::vector<std::int16_t>& samples);
// Sign changes per second at the output rate: twice the frequency of a sine.
double crossingsPerSecond(const std::vector<std::int16_t>& samples);
// The first frame where either channel exceeds threshold, or samples.size() / 2.
std::size_t firstLoudFrame(const std::vector<std::int16_t>& samples, int threshold);

// RIFF WAVE files as Windows programs write them.
struct RiffChunk {
    std::string id;                  // four characters
    std::vector<std::uint8_t> body;  // an odd size gets its pad byte
};
std::vector<std::uint8_t> riffWave(const std::vector<RiffChunk>& chunks);
RiffChunk pcmFormat(int channels, int rate, int bits);
// A sine of frequency per channel at half of full scale, seconds long.
RiffChunk sineData(const std::vector<double>& frequencies, int rate, int bits, double seconds);

// A standard MIDI file (format 0) with one piano note of the given length,
// after restMilliseconds of silence.
std::vector<std::uint8_t> shortMidi(int milliseconds, int restMilliseconds = 0);
