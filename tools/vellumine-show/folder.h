// A show made from a folder: its pictures and videos in name order or
// shuffled, each slide given an in/motion/out combination from a built-in
// rotation, written as a manifest that pack reads and a show maker can edit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/convert/convert.h"

struct FolderOptions {
    std::filesystem::path folder;
    bool shuffle = false;
    std::optional<std::uint64_t> seed;  // the shuffle's; a random one when not given
    std::string music;                  // paths as given on the command line, empty for none
    std::string sound;
    std::string logo;
    std::optional<std::string> creator;
    std::optional<std::string> copyright;
    // Files whose names are not valid UTF-8 are left out (and said so), for a
    // manifest that is written out: JSON text cannot hold such a name.
    bool textNamesOnly = false;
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

// The manifest of a show of the folder's pictures and videos, its fields in
// the order a reader expects, paths relative to base when under it. The files
// named in excluded (the output, ...) are left out. notes gets a line for each
// file left out and for the seed of a shuffle without one given. No slide
// shares its in-transition with the slide before it, nor the last with the
// first, since the show starts again after its last slide. False with error
// set when the folder cannot be read.
// Each file is told by tell (tellMedium unless given; a cache gives what it
// told before).
bool folderManifest(const FolderOptions& options, const std::filesystem::path& base,
                    const std::vector<std::filesystem::path>& excluded, nlohmann::ordered_json& manifest,
                    std::vector<std::string>& notes, std::string& error,
                    const std::function<MediumFacts(const std::filesystem::path&)>& tell = {});
