// A show made from a folder: its pictures and videos in name order or
// shuffled, each slide given an in/motion/out combination from a built-in
// rotation, written as a manifest that pack reads and a show maker can edit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

struct FolderOptions {
    std::filesystem::path folder;
    bool shuffle = false;
    std::optional<std::uint64_t> seed;  // the shuffle's; a random one when not given
    std::string music;                  // paths as given on the command line, empty for none
    std::string sound;
    std::string logo;
    std::optional<std::string> creator;
    std::optional<std::string> copyright;
};

// The folder options' help lines, shared by pack and new.
#define FOLDER_OPTIONS_HELP                                                                \
    "  --shuffle               the pictures and videos in a shuffled order, not by name\n" \
    "  --seed N                the shuffle's seed, to make the same order again\n"         \
    "  --music FILE.mid        MIDI music, started with the first slide\n"                 \
    "  --sound FILE.wav        background sound, started with the first slide\n"           \
    "  --logo FILE.jpg         the picture the settings dialog shows\n"                    \
    "  --creator TEXT          the creator's text of the settings dialog\n"                \
    "  --copyright TEXT        the copyright text of the settings dialog\n"

// Takes the folder option at arguments[i] (and its value, advancing i).
// False when arguments[i] is not one; then problem says what is wrong with it,
// if anything (a missing or bad value).
bool takeFolderOption(const std::vector<std::string>& arguments, std::size_t& i, FolderOptions& options,
                      std::string& problem);

// Whether name a sorts before name b: by name without regard to case, with
// runs of digits compared as numbers (2 before 10); ties by bytes.
bool namesInOrder(const std::string& a, const std::string& b);

// Puts items in the order a 64-bit Mersenne twister seeded with seed gives,
// the same on every machine.
void shuffleWithSeed(std::vector<std::string>& items, std::uint64_t seed);

// One combination of the rotation: effect names, placement code and phase
// lengths in seconds.
struct SlideStyle {
    const char* in;
    const char* motion;
    const char* out;
    int placement;
    double inSeconds;
    double holdSeconds;
    double outSeconds;
};
// The style of slide index of count: the rotation in turn, no in-transition the
// same as the slide's before it, nor, for the last, as the first slide's (the
// show starts again after its last slide).
const SlideStyle& slideStyle(std::size_t index, std::size_t count);

// The manifest of a show of the folder's pictures and videos, its fields in
// the order a reader expects, paths relative to base when under it. The files named in excluded (the output,
// ...) are left out. notes gets a line for each file left out and for the shuffle's seed. False with error
// set when the folder cannot be read.
bool folderManifest(const FolderOptions& options, const std::filesystem::path& base,
                    const std::vector<std::filesystem::path>& excluded, nlohmann::ordered_json& manifest,
                    std::vector<std::string>& notes, std::string& error);
