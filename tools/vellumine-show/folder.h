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
    bool muteVideos = false;  // video slides get "sound": null, not their sound track
    // Whether the photos are laid out for a screen (the manifest's "layout"):
    // the one they are laid out for, the share of its width left as room to
    // move them across, and the most a photo is enlarged.
    bool layOut = false;
    int screenWidth = 1920;
    int screenHeight = 1080;
    double room = 0.12;
    double maxUpscale = 1.25;
    bool blurFill = false;  // the room beside a narrow photo filled with a blurred copy of it
    // Two portraits next to each other in time become one slide, side by side.
    bool pairPortraits = false;
    // Each photo's caption, made from this format (captionformat.h); empty for none.
    std::string caption;
    // Files whose names are not valid UTF-8 are left out (and said so), for a
    // manifest that is written out: JSON text cannot hold such a name.
    bool textNamesOnly = false;
};

// Photos are laid out for a screen, paired and captioned by the Linux
// converters only (the Windows tool has no resampler nor font engine): the
// Windows tool refuses these options, naming the Linux tool, and packs photos
// as they are, with the same slides' effects and times as the Linux tool.
#ifdef _WIN32
constexpr bool toolLaysOutPhotos = false;
#define FOLDER_LAYOUT_HELP ""
#else
constexpr bool toolLaysOutPhotos = true;
#define FOLDER_LAYOUT_HELP                                                              \
    "  --screen WxH            the screen the photos are laid out for (default\n"         \
    "                          1920x1080): each fills its height, cut where its\n"       \
    "                          interest lies when too wide, so that it moves across\n"   \
    "  --room N%               the share of the screen's width each photo leaves free\n" \
    "                          to move across (default 12%)\n"                           \
    "  --max-upscale X         the most a photo is enlarged (default 1.25)\n"            \
    "  --fill black|blur       beside a narrow photo (a portrait), black or a dark,\n"   \
    "                          blurred copy of it, up to the room left for moving\n"     \
    "  --pair-portraits        two portraits next to each other in time (EXIF date,\n"  \
    "                          else name order) side by side on one slide\n"            \
    "  --caption FORMAT        a caption drawn into each photo, in a bottom corner\n"   \
    "                          that alternates: text with {date}, {date:%d %B %Y}\n"    \
    "                          (strftime's fields), {place} (the nearest town to its\n" \
    "                          GPS position) and {title} (its description)\n"
#endif

// The folder options' help lines, shared by pack and new.
#define FOLDER_OPTIONS_HELP                                                                \
    "  --shuffle               the pictures and videos in a shuffled order, not by name\n" \
    "  --seed N                the shuffle's seed, to make the same order again\n"         \
    "  --music FILE.mid        MIDI music, started with the first slide (default: the\n"  \
    "                          folder's first MIDI file by name)\n"                        \
    "  --sound FILE            background sound (WAV, MP3, Ogg, FLAC, ...: converted\n"   \
    "                          to a WAV), started with the first slide (default: the\n"   \
    "                          folder's first sound by name)\n"                            \
    "  --mute-videos           leave out the videos' sound tracks\n"                       \
    FOLDER_LAYOUT_HELP                                                                     \
    "  --logo FILE.jpg         the picture the settings dialog shows\n"                    \
    "  --creator TEXT          the creator's text of the settings dialog\n"                \
    "  --copyright TEXT        the copyright text of the settings dialog\n"

// The words for an option that only the Linux tool takes (on Windows), or
// empty when argument is none.
std::string linuxOnlyFolderOption(const std::string& argument);

// Takes the folder option at arguments[i] (and its value, advancing i).
// False when arguments[i] is not one; then problem says what is wrong with it,
// if anything (a missing or bad value).
bool takeFolderOption(const std::vector<std::string>& arguments, std::size_t& i, FolderOptions& options,
                      std::string& problem);

// The manifest of a show of the folder's pictures and videos, its fields in
// the order a reader expects, paths relative to base when under it. The files
// named in excluded (the output, ...) are left out. notes gets a line for each
// file left out and for the seed of a shuffle without one given; unreadable,
// when given, also gets the line of each file left out because it could not
// be read. No slide
// shares its in-transition with the slide before it, nor the last with the
// first, since the show starts again after its last slide. False with error
// set when the folder cannot be read.
// Each file is told by tell (tellMedium unless given; a cache gives what it
// told before).
bool folderManifest(const FolderOptions& options, const std::filesystem::path& base,
                    const std::vector<std::filesystem::path>& excluded, nlohmann::ordered_json& manifest,
                    std::vector<std::string>& notes, std::string& error,
                    const std::function<MediumFacts(const std::filesystem::path&)>& tell = {},
                    std::vector<std::string>* unreadable = nullptr);
