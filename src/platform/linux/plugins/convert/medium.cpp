// A medium's way into the show: the file is read, its kind told by its
// content, and it goes to the converter of that kind, or is refused when the
// use it is named for cannot take that kind. The plugin's table is here.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/linux/convert/service.h"
#include "platform/linux/plugins/convert/internal.h"

namespace fs = std::filesystem;

namespace {

// What the content says a file is: the kinds the converters tell.
using Content = MediumContent;

const char* contentName(Content content) {
    switch (content) {
        case Content::picture:
            return "a picture";
        case Content::video:
            return "a video";
        case Content::sound:
            return "a sound";
        case Content::midi:
            return "MIDI music";
        case Content::unknown:
            break;
    }
    return "";
}

const char* useNeeds(MediumUse use) {
    switch (use) {
        case MediumUse::slideMedia:
            return "a slide's media must be a picture or a video";
        case MediumUse::logo:
            return "the logo must be a picture";
        case MediumUse::sound:
            return "a sound must be a sound file (WAV, MP3, OGG, FLAC, Opus, M4A, ...)";
        case MediumUse::music:
            return "the music must be a MIDI file, because the show's music is played by a MIDI sequencer";
    }
    return "";
}

EmbeddedMedium failure(std::string error) {
    EmbeddedMedium medium;
    medium.error = std::move(error);
    return medium;
}

EmbeddedMedium refused(const std::string& path, MediumUse use, Content content) {
    std::string hint;
    if (use == MediumUse::music && content == Content::sound)
        hint = " (a recorded sound can be the background sound instead)";
    return failure(path + " is " + contentName(content) + ", but " + useNeeds(use) + hint);
}

}  // namespace

EmbeddedMedium& embedAsItIs(const std::string& path, EmbeddedMedium& medium) {
    std::error_code error;
    medium.size = fs::file_size(path, error);
    medium.bytes.clear();
    medium.ok = !error;
    medium.unchanged = !error;
    if (error)
        medium.error = path + " cannot be read: " + error.message();
    return medium;
}

std::string durationText(double seconds) {
    const bool hours = seconds >= 3600;
    const double count = hours ? seconds / 3600 : seconds >= 60 ? seconds / 60 : seconds;
    char text[48];
    std::snprintf(text, sizeof text, "%.4g", count);
    const std::string unit = hours ? " hour" : seconds >= 60 ? " minute" : " second";
    return text + unit + (std::string(text) == "1" ? "" : "s");
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f s", seconds);
    return text;
}

std::string baseName(const std::string& path) {
    return fs::path(path).filename().string();
}

namespace {

// A file's content as its first bytes, libvips and FFmpeg tell it. When
// FFmpeg read it, input holds it and stream is its video or sound stream;
// readerError is FFmpeg's word when it could not read it.
struct Told {
    Content content = Content::unknown;
    int stream = -1;
    std::string readerError;
};

Told tell(const std::string& path, OpenedInput& input) {
    Told told;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return told;
    char head[4] = {};
    const std::size_t headSize = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (headSize == 4 && !std::memcmp(head, "MThd", 4)) {
        told.content = Content::midi;
        return told;
    }
    if (isPicture(path)) {
        told.content = Content::picture;
        return told;
    }
    // FFmpeg's picture readers are not among the demuxers it may use (a
    // still would become a video of one frame): pictures are libvips' part,
    // and the formats it takes were tried above.
    if (!openInput(path, input, told.readerError))
        return told;
    if ((told.stream = findVideoStream(input.context)) >= 0)
        told.content = Content::video;
    else if ((told.stream = findAudioStream(input.context)) >= 0)
        told.content = Content::sound;
    return told;
}

EmbeddedMedium convertMedium(const std::string& path, MediumUse use, const ConvertOptions& options) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error)
        return failure(path + " cannot be read: " + error.message());
    if (!fs::is_regular_file(status))
        return failure(path + " is not a file");
    if (fs::file_size(path, error) == 0 && !error)
        return failure(path + " is empty");
    // Opening the file first gives an unreadable file its own words, before
    // any library tries it.
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
        std::fclose(file);
    else
        return failure(path + " cannot be read: " + std::strerror(errno));

    OpenedInput input;
    const Told told = tell(path, input);
    if (told.content == Content::unknown) {
        if (use == MediumUse::music)
            return failure(path + " is not a MIDI file: " + useNeeds(use));
        return failure(path + " is of no known type: it is no picture, video or sound that can be read" +
                       (told.readerError.empty() ? "" : " (" + told.readerError + ")"));
    }
    if (!useTakes(use, told.content))
        return refused(path, use, told.content);
    if (!options.pairedWith.empty()) {
        // Both photos of a pair are pictures, each told as the first was.
        if (told.content != Content::picture)
            return failure(path + " is " + contentName(told.content) +
                           ", but the two of a pair must be photos");
        const std::string& other = options.pairedWith;
        if (std::FILE* file = std::fopen(other.c_str(), "rb"))
            std::fclose(file);
        else
            return failure(other + " cannot be read: " + std::strerror(errno));
        OpenedInput otherInput;
        const Told otherTold = tell(other, otherInput);
        if (otherTold.content != Content::picture)
            return failure(other + " is " +
                           (otherTold.content == Content::unknown
                                ? std::string("of no known type")
                                : std::string(contentName(otherTold.content))) +
                           ", but the two of a pair must be photos");
    }
    switch (told.content) {
        case Content::midi: {
            EmbeddedMedium medium;
            medium.kind = EmbeddedKind::midi;
            return embedAsItIs(path, medium);
        }
        case Content::picture:
            return embedPicture(path, options);
        case Content::video: {
            EmbeddedMedium medium = embedVideo(path, input.context, told.stream, options);
            if (medium.ok && !options.caption.empty())
                medium.warnings.push_back(baseName(path) +
                                          ": a caption is drawn into photos only; this video has none");
            return medium;
        }
        case Content::sound:
            return embedSound(path, input.context, told.stream);
        case Content::unknown:
            break;
    }
    return failure(path + " is of no known type");
}

MediumFacts tellMediumNow(const std::string& path) {
    OpenedInput input;
    const Told told = tell(path, input);
    MediumFacts facts;
    facts.content = told.content;
    if (told.content == Content::picture) {
        facts.refusal = pictureRefusal(path);
    } else if (told.content == Content::video) {
        facts.videoSeconds = streamSeconds(input.context, told.stream);
        facts.refusal = videoRefusal(input.context, told.stream);
    }
    return facts;
}

// convertMedium with what escapes the libraries (memory that cannot be had,
// under a limit of the address space or of the machine) said of the file.
EmbeddedMedium convertMediumGuarded(const std::string& path, MediumUse use, const ConvertOptions& options) {
    try {
        return convertMedium(path, use, options);
    } catch (const std::bad_alloc&) {
        return failure(path + " cannot be converted: there is not enough memory for it");
    } catch (const std::exception& error) {
        return failure(path + " cannot be converted: " + error.what());
    } catch (...) {
        // A library's own exception: some replace the allocator's failure with one.
        return failure(path + " cannot be converted: a library failed on it, most likely for want of memory");
    }
}

EmbeddedMedium soundTrackNow(const std::string& path, double leadSeconds) {
    OpenedInput input;
    const Told told = tell(path, input);
    if (told.content != Content::video)
        return failure(path + " is not a video" + (told.readerError.empty() ? "" : " (" + told.readerError + ")"));
    EmbeddedMedium medium;
    const int audioStream = findAudioStream(input.context);
    if (audioStream < 0) {
        medium.kind = EmbeddedKind::wav;
        medium.ok = true;
        return medium;
    }
    return embedVideoSound(path, input.context, told.stream, audioStream, leadSeconds);
}

EmbeddedMedium soundTrackGuarded(const std::string& path, double leadSeconds) {
    try {
        return soundTrackNow(path, leadSeconds);
    } catch (const std::bad_alloc&) {
        return failure(path + " cannot be converted: there is not enough memory for its sound track");
    } catch (...) {
        return failure(path + " cannot be converted: a library failed on its sound track");
    }
}

PictureFacts describeGuarded(const std::string& path) {
    try {
        return pictureFacts(path);
    } catch (...) {
        return {};
    }
}

MediumFacts tellMediumGuarded(const std::string& path) {
    try {
        return tellMediumNow(path);
    } catch (...) {
        return {};
    }
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const platform::ConvertService vellumineConvertService = {
    convertMediumGuarded,
    tellMediumGuarded,
    soundTrackGuarded,
    describeGuarded,
};
