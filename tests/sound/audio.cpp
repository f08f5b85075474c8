// Test helpers for sound: private directories, drivers, fixtures and measures.
#include "audio.h"
#include "platform/linux/mm/sound.h"
#include "platform/winapi.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <thread>


namespace fs = std::filesystem;

// Gives sound tests a folder and an audio driver of their own, builds WAV and MIDI files in
// memory, and measures the samples played. AudioTest::SetUp makes the folder that writeFile needs,
// and TearDown expects it to be empty again. DiskAudioTest sends the output to a file there, which
// waitForAudio watches grow and finish reads once audio is closed. The samples from finish are
// interleaved stereo, and channel picks one side for measures that need it.
std::string testData(const std::string& name) {
    const char* dir = std::getenv("VELLUMINE_TEST_DATA");
    return (dir != nullptr ? std::string(dir) : std::string(".")) + "/" + name;
}

void AudioTest::SetUp() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Names of parameterised tests contain slashes, which would turn the one folder into nested
    // ones.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    const char* tmpdir = std::getenv("TMPDIR");
    savedTmpdir = tmpdir != nullptr ? std::optional<std::string>(tmpdir) : std::nullopt;
    // The system's temporary directory is looked up through TMPDIR, so this has to come before
    // TMPDIR is pointed at the new folder. The random number keeps parallel runs apart.
    dir = fs::temp_directory_path() /
          ("vellumine-sound-" + name + "-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("TMPDIR", dir.c_str(), 1);
    unsetenv("SDL_SOUNDFONTS");
    useDriver("dummy");
}

void AudioTest::TearDown() {
    // Audio is closed before the folder is checked, so that playback has ended by then. Files a
    // test made with writeFile must also be gone.
    closeAudio();
    EXPECT_TRUE(fs::is_empty(dir)) << dir << " is not empty";
    fs::remove_all(dir);
    if (savedTmpdir) {
        setenv("TMPDIR", savedTmpdir->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

void AudioTest::useDriver(const char* driver) {
    setenv("SDL_AUDIODRIVER", driver, 1);
}

std::string AudioTest::writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    fs::path path = dir / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the caller gets the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

void DiskAudioTest::SetUp() {
    // The base goes first: it creates dir, which output needs, and selects the dummy driver, which
    // is then replaced.
    AudioTest::SetUp();
    output = dir / "output.raw";
    useDriver("disk");
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
}

std::uintmax_t DiskAudioTest::written() const {
    std::error_code error;
    std::uintmax_t size = fs::file_size(output, error);
    // Counts as 0 while the driver has not yet created the file.
    return error ? 0 : size;
}

void DiskAudioTest::waitForAudio(double seconds) const {
    // A frame is 4 bytes, two channels of 16 bits. At a rate of 44100, half a second would be
    // 22050 frames or 88200 bytes beyond what is already written.
    std::uintmax_t target = written() + static_cast<std::uintmax_t>(seconds * outputRate) * 4;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (written() < target) {
        // A failed assertion leaves this function only; the calling test goes on unless it checks
        // for the failure.
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the disk driver stopped writing";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::int16_t> DiskAudioTest::finish() {
    closeAudio();
    std::ifstream file(output, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    // Removed here because TearDown requires an empty folder.
    fs::remove(output);
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Low byte first: 0x34, 0x12 gives 0x1234. Without the cast to unsigned, a low byte of
        // 0x80 or more could be sign-extended and overwrite the high byte.
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                               (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    }
    return samples;
}

std::vector<std::int16_t> channel(const std::vector<std::int16_t>& samples, int which, std::size_t begin,
                                  std::size_t end) {
    std::vector<std::int16_t> result;
    // Both bounds are frame numbers, not sample indexes; a begin at or past the end gives an empty
    // result.
    end = std::min(end, samples.size() / 2);
    for (std::size_t frame = begin; frame < end; ++frame) {
        result.push_back(samples[2 * frame + which]);
    }
    return result;
}

int peak(const std::vector<std::int16_t>& samples) {
    int result = 0;
    for (std::int16_t sample : samples) {
        // Widened to int, since the magnitude of -32768 does not fit in 16 bits.
        result = std::max(result, std::abs(static_cast<int>(sample)));
    }
    return result;
}

double rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// A sine changes sign twice a period, so 440 Hz gives about 880. The samples must be of one
// channel, or left would be compared with right.
double crossingsPerSecond(const std::vector<std::int16_t>& samples) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) {
            ++crossings;
        }
    }
    return samples.size() < 2 ? 0 : crossings * static_cast<double>(outputRate) / (samples.size() - 1);
}

std::size_t firstLoudFrame(const std::vector<std::int16_t>& samples, int threshold) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) > threshold) {
            // Turns an index into interleaved samples into a frame: sample 7 is in frame 3. If
            // nothing exceeds the threshold, the frame count is returned.
            return i / 2;
        }
    }
    return samples.size() / 2;
}

namespace {

void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<std::uint8_t> riffWave(const std::vector<RiffChunk>& chunks) {
    std::vector<std::uint8_t> body{'W', 'A', 'V', 'E'};
    for (const RiffChunk& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.end());
        put32(body, static_cast<std::uint32_t>(chunk.body.size()));
        body.insert(body.end(), chunk.body.begin(), chunk.body.end());
        // Chunks start at even offsets. The padding byte is left out of the chunk's own size but
        // counted in the RIFF size.
        if (chunk.body.size() % 2 != 0) {
            body.push_back(0);
        }
    }
    std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

RiffChunk pcmFormat(int channels, int rate, int bits) {
    RiffChunk chunk{"fmt ", {}};
    // Bytes per frame: stereo at 16 bits gives 4, and at 22050 frames a second 88200 bytes a
    // second.
    int blockAlign = channels * bits / 8;
    put16(chunk.body, 1);
    put16(chunk.body, channels);
    put32(chunk.body, rate);
    put32(chunk.body, rate * blockAlign);
    put16(chunk.body, blockAlign);
    put16(chunk.body, bits);
    return chunk;
}

RiffChunk sineData(const std::vector<double>& frequencies, int rate, int bits, double seconds) {
    RiffChunk chunk{"data", {}};
    int frames = static_cast<int>(seconds * rate);
    for (int frame = 0; frame < frames; ++frame) {
        // One frequency per channel, so their number must match the channels given to pcmFormat.
        // At half amplitude, 8-bit samples stay within 64 to 192 around the midpoint 128.
        for (double frequency : frequencies) {
            double value = 0.5 * std::sin(2 * std::numbers::pi * frequency * frame / rate);
            if (bits == 8) {
                chunk.body.push_back(static_cast<std::uint8_t>(128 + std::lround(value * 128)));
            } else {
                put16(chunk.body,
                      static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))));
            }
        }
    }
    return chunk;
}

namespace {

// A MIDI delta time of milliseconds: 480 ticks per quarter note at the default
// 120 beats per minute make 960 ticks a second.
std::vector<std::uint8_t> deltaTime(int milliseconds) {
    int ticks = milliseconds * 960 / 1000;
    // Seven bits to a byte, the last one without the high bit: 500 ms is 480 ticks, or 3 * 128 +
    // 96, written as 0x83 0x60. Zero still gives one byte.
    std::vector<std::uint8_t> delta{static_cast<std::uint8_t>(ticks & 0x7f)};
    for (ticks >>= 7; ticks > 0; ticks >>= 7) {
        delta.insert(delta.begin(), static_cast<std::uint8_t>(0x80 | (ticks & 0x7f)));
    }
    return delta;
}

}  // namespace

std::vector<std::uint8_t> shortMidi(int milliseconds, int restMilliseconds) {
    std::vector<std::uint8_t> track{0x00, 0xC0, 0x00};
    std::vector<std::uint8_t> rest = deltaTime(restMilliseconds);
    // The rest is the delay before the note starts, so it is heard as silence at the beginning.
    track.insert(track.end(), rest.begin(), rest.end());
    track.insert(track.end(), {0x90, 60, 100});
    std::vector<std::uint8_t> length = deltaTime(milliseconds);
    track.insert(track.end(), length.begin(), length.end());
    track.insert(track.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});

    std::vector<std::uint8_t> file{'M', 'T', 'h', 'd'};
    putBigEndian(file, 6, 4);
    putBigEndian(file, 0, 2);
    putBigEndian(file, 1, 2);
    // Must stay at the 480 ticks per quarter note that deltaTime reckons with, or the lengths
    // would no longer be in milliseconds.
    putBigEndian(file, 480, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    putBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}
