// When the show plays its sounds and music: the calls to the sound service and
// the sequencer in the trace of the render command, for shows that exercise
// the rules (background sound and music at every start of the first slide,
// each slide's sound with its slide, the music stopped with the show).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../show/showtest.h"

namespace {

using nlohmann::json;

// Each slide takes 350 ms on the 50 ms ticks of the render command: 100 ms
// in each phase, and the tick after its end starts the next one.
constexpr double phaseSeconds = 0.1;

TestSlide slide(const Bytes& sound = {}) {
    TestSlide result = pictureSlide(makeJpeg(16, 12), "None", "None", "None");
    result.record.inSeconds = phaseSeconds;
    result.record.holdSeconds = phaseSeconds;
    result.record.outSeconds = phaseSeconds;
    result.sound = sound;
    return result;
}

Bytes music() {
    // Any standard MIDI file: under the dummy audio driver it plays unheard.
    return readBytes("/usr/share/games/openttd/baseset/openmsx/chuggachugga.mid");
}

class ShowSoundTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

    // Renders the show for ticks and returns its trace, one object a line.
    std::vector<json> render(const TestShow& show, int ticks) {
        writeBytes(temp.file("show.dat"), show.bytes());
        std::string command = std::string(VELLUMINE_SHOW_TOOL) + " render " + temp.file("show.dat") +
                              " --size 32x24 --every 100000 --ticks " + std::to_string(ticks) + " --out " +
                              temp.file("frames") + " --trace " + temp.file("trace.json") + " 2>" +
                              temp.file("errors.txt");
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<json> trace;
        std::ifstream file(temp.file("trace.json"));
        for (std::string line; std::getline(file, line);) {
            trace.push_back(json::parse(line));
        }
        for (const char* made : {"show.dat", "trace.json", "errors.txt", "frames"}) {
            std::filesystem::remove_all(temp.file(made));
        }
        // The show's temporary media files are gone with it.
        EXPECT_EQ(temp.entries(), std::vector<std::string>{});
        return trace;
    }

    PrivateTempDir temp;
};

// The sound and music calls of a trace, one line each, with the files named
// by the order in which they first appear: sound A, sound B, ..., music M.
std::vector<std::string> soundCalls(const std::vector<json>& trace) {
    std::map<std::string, std::string> names;
    int sounds = 0;
    auto name = [&](const json& path, bool isMusic) -> std::string {
        if (path.is_null()) {
            return "null";
        }
        auto [entry, added] = names.try_emplace(path.get<std::string>());
        if (added) {
            entry->second = isMusic ? "M" : std::string(1, static_cast<char>('A' + sounds++));
        }
        return entry->second;
    };
    std::vector<std::string> calls;
    for (const json& event : trace) {
        std::string at = std::to_string(event["t"].get<long>()) + " ";
        const std::string kind = event["event"];
        if (kind == "PlaySoundA") {
            calls.push_back(at + "PlaySoundA " + name(event["sound"], false) + " flags " +
                            std::to_string(event["flags"].get<long>()) + " -> " +
                            std::to_string(event["result"].get<long>()));
        } else if (kind == "mciSendCommandA") {
            std::string line = at + event["command"].get<std::string>() + " " +
                               std::to_string(event["device"].get<long>()) + " flags " +
                               std::to_string(event["flags"].get<long>());
            if (event.contains("element")) {
                line += " " + event["type"].get<std::string>() + " " + name(event["element"], true);
            }
            if (event.contains("id")) {
                line += " id " + std::to_string(event["id"].get<long>());
            }
            calls.push_back(line + " -> " + std::to_string(event["result"].get<long>()));
        } else if (kind == "MM_MCINOTIFY") {
            calls.push_back(at + "MM_MCINOTIFY " + std::to_string(event["device"].get<long>()) + " status " +
                            std::to_string(event["status"].get<long>()));
        }
    }
    return calls;
}

// The music's restart at a start of the first slide: close the last device
// (which was playing: the close posts the aborted notice of its play, traced
// before the close's own line), open, query, play with a notice.
std::vector<std::string> restartMusic(const std::string& at, int previous, int next) {
    std::string p = std::to_string(previous), n = std::to_string(next);
    return {at + " MM_MCINOTIFY " + p + " status 4", at + " MCI_CLOSE " + p + " flags 0 -> 0",
            at + " MCI_OPEN 0 flags 8704 sequencer M id " + n + " -> 0",
            at + " MCI_STATUS " + n + " flags 256 -> 0", at + " MCI_PLAY " + n + " flags 1 -> 0"};
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const std::string playA = " PlaySoundA A flags 131073 -> 1";
const std::string playB = " PlaySoundA B flags 131073 -> 1";
// At shut-down: the show stops the music, the clean-up stops the sound.
std::vector<std::string> shutDown(const std::string& at, int device) {
    std::string d = std::to_string(device);
    return {at + " MM_MCINOTIFY " + d + " status 4", at + " MCI_CLOSE " + d + " flags 0 -> 0",
            at + " PlaySoundA null flags 0 -> 1"};
}

TEST_F(ShowSoundTest, ThreeSlidesRestartTheBackgroundAtEveryFirstSlide) {
    TestShow show;
    show.backgroundSound = makeWav(4000);
    show.music = music();
    show.slides = {slide(), slide(makeWav(800)), slide()};
    // Slides start at 1000, 1350, 1700, 2050 (the first again), 2400, 2750, 3100.
    std::vector<std::string> expected =
        concat({{"1000" + playA, "1000 MCI_CLOSE 0 flags 0 -> 257",
                 "1000 MCI_OPEN 0 flags 8704 sequencer M id 1 -> 0", "1000 MCI_STATUS 1 flags 256 -> 0",
                 "1000 MCI_PLAY 1 flags 1 -> 0", "1350" + playB, "2050" + playA},
                restartMusic("2050", 1, 2),
                {"2400" + playB, "3100" + playA},
                restartMusic("3100", 2, 3),
                shutDown("3250", 3)});
    EXPECT_EQ(soundCalls(render(show, 45)), expected);
}

TEST_F(ShowSoundTest, OneSlideRestartsBothAtEveryCycle) {
    TestShow show;
    show.backgroundSound = makeWav(4000);
    show.music = music();
    show.slides = {slide()};
    std::vector<std::string> expected =
        concat({{"1000" + playA, "1000 MCI_CLOSE 0 flags 0 -> 257",
                 "1000 MCI_OPEN 0 flags 8704 sequencer M id 1 -> 0", "1000 MCI_STATUS 1 flags 256 -> 0",
                 "1000 MCI_PLAY 1 flags 1 -> 0", "1350" + playA},
                restartMusic("1350", 1, 2),
                {"1700" + playA},
                restartMusic("1700", 2, 3),
                shutDown("1800", 3)});
    EXPECT_EQ(soundCalls(render(show, 16)), expected);
}

TEST_F(ShowSoundTest, FirstSlideSoundReplacesTheBackgroundSoundAtOnce) {
    TestShow show;
    show.backgroundSound = makeWav(4000);
    show.music = music();
    show.slides = {slide(makeWav(800)), slide()};
    std::vector<std::string> expected =
        concat({{"1000" + playA, "1000 MCI_CLOSE 0 flags 0 -> 257",
                 "1000 MCI_OPEN 0 flags 8704 sequencer M id 1 -> 0", "1000 MCI_STATUS 1 flags 256 -> 0",
                 "1000 MCI_PLAY 1 flags 1 -> 0", "1000" + playB},
                shutDown("1300", 1)});
    EXPECT_EQ(soundCalls(render(show, 6)), expected);
}

TEST_F(ShowSoundTest, NoMusicMeansNoSequencerUntilTheShowStops) {
    TestShow show;
    show.backgroundSound = makeWav(4000);
    show.slides = {slide(), slide(makeWav(800))};
    // The show stops "the music" whether there is any: closing device 0 fails harmlessly.
    std::vector<std::string> expected = {"1000" + playA,
                                         "1350" + playB,
                                         "1700" + playA,
                                         "2050" + playB,
                                         "2100 MCI_CLOSE 0 flags 0 -> 257",
                                         "2100 PlaySoundA null flags 0 -> 1"};
    EXPECT_EQ(soundCalls(render(show, 22)), expected);
}

// The show's stop closes the music and leaves the slide's sound alone; the
// clean-up that follows stops the sound before it deletes the sound's file.
TEST_F(ShowSoundTest, StoppingTheShowStopsTheMusicThenTheCleanUpStopsTheSound) {
    TestShow show;
    show.music = music();
    show.slides = {slide(makeWav(80000))};
    std::vector<json> trace = render(show, 3);
    std::vector<std::string> expected =
        concat({{"1000 MCI_CLOSE 0 flags 0 -> 257", "1000 MCI_OPEN 0 flags 8704 sequencer M id 1 -> 0",
                 "1000 MCI_STATUS 1 flags 256 -> 0", "1000 MCI_PLAY 1 flags 1 -> 0", "1000" + playA},
                shutDown("1150", 1)});
    EXPECT_EQ(soundCalls(trace), expected);

    std::size_t close = 0, stop = 0, firstDelete = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        const std::string kind = trace[i]["event"];
        if (kind == "mciSendCommandA") {
            close = i;
        } else if (kind == "PlaySoundA" && trace[i]["sound"].is_null()) {
            stop = i;
        } else if (kind == "DeleteFileA" && firstDelete == 0) {
            firstDelete = i;
        }
    }
    EXPECT_LT(close, stop);
    EXPECT_LT(stop, firstDelete);
}

// Without any audio device the show plays silently: every sound call fails,
// no device ever opens, and the slides go on.
TEST_F(ShowSoundTest, WithoutAnAudioDeviceTheShowPlaysSilently) {
    setenv("SDL_AUDIODRIVER", "nosuchdevice", 1);
    TestShow show;
    show.backgroundSound = makeWav(4000);
    show.music = music();
    show.slides = {slide(), slide(makeWav(800))};
    const std::string failA = " PlaySoundA A flags 131073 -> 0";
    const std::string failB = " PlaySoundA B flags 131073 -> 0";
    auto noMusic = [](const std::string& at) {
        return std::vector<std::string>{at + " MCI_CLOSE 0 flags 0 -> 257",
                                        at + " MCI_OPEN 0 flags 8704 sequencer M -> 343"};
    };
    std::vector<std::string> expected =
        concat({{"1000" + failA},
                noMusic("1000"),
                {"1350" + failB, "1700" + failA},
                noMusic("1700"),
                {"2050" + failB, "2100 MCI_CLOSE 0 flags 0 -> 257", "2100 PlaySoundA null flags 0 -> 1"}});
    EXPECT_EQ(soundCalls(render(show, 22)), expected);
}

}  // namespace
