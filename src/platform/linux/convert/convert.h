// The show packer's media converters: any still picture, video or sound a show
// maker has, turned into what both players read (baseline JPEG, an AVI in a
// codec Windows ships, PCM or ADPCM WAV, MIDI), or kept byte for byte when it
// already is that. Plain C++ in, plain bytes out; the libraries behind it
// (libvips, FFmpeg) stay inside this folder.
//
// Calls may come from any thread, one medium per call; nothing is written to
// disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a file is for in the show, which decides what it may be and become.
enum class MediumUse {
    slideMedia,  // a picture or a video
    logo,        // a picture, for the settings dialog
    sound,       // a slide's sound or the background sound
    music,       // the MIDI music
};

// The kinds of media a show file embeds.
enum class EmbeddedKind { jpeg, avi, wav, midi };

struct ConvertOptions {
    // Pictures wider or taller than this are shrunk to fit inside it, keeping
    // their shape; 0 means no limit. Pictures are never enlarged.
    int maxWidth = 0;
    int maxHeight = 0;
    // An AVI in a codec Windows lacks is kept as it is (with a warning)
    // instead of being converted.
    bool keepCodecs = false;
};

struct EmbeddedMedium {
    bool ok = false;
    EmbeddedKind kind = EmbeddedKind::jpeg;
    // The bytes are the file's own, unchanged.
    bool unchanged = false;
    // What the show file embeds.
    std::vector<std::uint8_t> bytes;
    // What was done to the file, one sentence each, naming it
    // ("photo.heic: HEIF picture converted to a baseline JPEG, turned upright").
    std::vector<std::string> notes;
    // What the show maker should act on, one sentence each, naming the file.
    std::vector<std::string> warnings;
    // When not ok: what is wrong, starting with the file's path.
    std::string error;
};

// Reads the file at path, tells its kind by its content (never by its name)
// and makes what the show embeds for that use.
EmbeddedMedium embedMedium(const std::string& path, MediumUse use, const ConvertOptions& options);

// The name of an embedded kind for messages: "a JPEG picture", "an AVI video",
// "a WAV sound", "a MIDI file".
const char* embeddedKindName(EmbeddedKind kind);
