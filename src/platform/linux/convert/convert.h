// The show packer's media converters: any still picture, video or sound a show
// maker has, turned into what both players read (baseline JPEG, an AVI in a
// codec Windows ships, PCM or ADPCM WAV, MIDI), or kept byte for byte when it
// already is that. Plain C++ in, plain bytes out; the libraries behind it
// (libvips, FFmpeg) live in the converters' plugin (convert.so), loaded at
// the first call.
//
// One call at a time (libvips keeps one error buffer for the whole process);
// nothing is written to disk.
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
    // A slide's photo laid out for a screen of this size (0: as it is): see
    // layOutPicture in layout.h, with the share of the screen's width left as
    // room beside it and the most it is enlarged.
    int screenWidth = 0;
    int screenHeight = 0;
    double room = 0.12;
    double maxUpscale = 1.25;
    // A laid-out photo narrower than the width it may take has that width
    // filled beside it by a darkened, blurred copy of itself (else black).
    bool blurFill = false;
    // A slide of two portraits side by side: the photo at the right of the
    // one embedMedium is given (empty for a slide of one photo). Both are
    // laid out together as one landscape picture.
    std::string pairedWith = {};
    // Text drawn into the slide's picture in a bottom corner, white over a
    // soft shadow (empty for none), at the right when captionOnRight.
    std::string caption = {};
    bool captionOnRight = false;
};

// What the show embeds for a file: the file itself, unchanged, or the bytes
// it was converted to.
struct EmbeddedMedium {
    bool ok = false;
    EmbeddedKind kind = EmbeddedKind::jpeg;
    // The file goes in byte for byte; the caller copies it (bytes stays
    // empty, so that a show of large files is never held in memory).
    bool unchanged = false;
    // The converted bytes, when not unchanged.
    std::vector<std::uint8_t> bytes;
    // How many bytes the show embeds: the file's size when unchanged.
    std::uint64_t size = 0;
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

// What a file holds, told as embedMedium tells it, with nothing converted.
enum class MediumContent { picture, video, sound, midi, unknown };

// Whether a use takes what a file holds, before any conversion.
inline bool useTakes(MediumUse use, MediumContent content) {
    switch (use) {
        case MediumUse::slideMedia:
            return content == MediumContent::picture || content == MediumContent::video;
        case MediumUse::logo:
            return content == MediumContent::picture;
        case MediumUse::sound:
            return content == MediumContent::sound;
        case MediumUse::music:
            return content == MediumContent::midi;
    }
    return false;
}
struct MediumFacts {
    MediumContent content = MediumContent::unknown;
    // A video's length in seconds; 0 when not known or not a video.
    double videoSeconds = 0;
    // Why embedMedium would refuse the picture or video for one of the
    // converters' limits, as far as its header tells ("is a picture of
    // 20000x20000 (400 million pixels); ..."); empty when it would not.
    std::string refusal;
};
MediumFacts tellMedium(const std::string& path);

// What a photo says of itself, for a folder's show to order, pair and
// caption its photos by.
struct PictureFacts {
    bool ok = false;            // a picture the converters read
    int width = 0, height = 0;  // upright
    // When it was taken, as EXIF gives it ("2024:03:12 14:05:00"); empty
    // when it does not say.
    std::string taken;
    // Where it was taken, from its GPS position: the nearest town as
    // "Town, Country", else the position itself ("48.857° N, 2.352° E");
    // empty when it has none.
    std::string place;
    // Its description (XMP, IPTC or EXIF); empty when it has none.
    std::string title;
};
PictureFacts describePicture(const std::string& path);

// A video's sound track as what a slide's own sound is, a WAV of 16-bit PCM,
// lined up with the video: the sound heard with the video's first frame
// stands leadSeconds into the WAV (silence before it), since the slide's
// sound starts with the slide and its video starts playing after the
// in-transition. ok with size 0 when the video has no sound track.
EmbeddedMedium embedSoundTrack(const std::string& path, double leadSeconds);
