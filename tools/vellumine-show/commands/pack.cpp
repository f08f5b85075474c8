// vellumine-show pack: builds a show file from a JSON manifest and the media it
// names. The output appears only when the whole show was written.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/linux/convert/convert.h"
#include "show/effectnames.h"
#include "show/showfile.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Media larger than this in total get a progress bar on a terminal.
constexpr std::uint64_t progressThreshold = 8u << 20;

struct PackError {
    std::string field;
    std::string message;
};

enum class MediaType { jpeg, avi, wav, midi, other };

MediaType typeOf(EmbeddedKind kind) {
    switch (kind) {
        case EmbeddedKind::jpeg:
            return MediaType::jpeg;
        case EmbeddedKind::avi:
            return MediaType::avi;
        case EmbeddedKind::wav:
            return MediaType::wav;
        case EmbeddedKind::midi:
            return MediaType::midi;
    }
    return MediaType::other;
}

MediumUse useOf(const std::string& key) {
    if (key == "media")
        return MediumUse::slideMedia;
    if (key == "logo")
        return MediumUse::logo;
    if (key == "music")
        return MediumUse::music;
    return MediumUse::sound;
}

const char* typeName(MediaType type) {
    switch (type) {
        case MediaType::jpeg:
            return "a JPEG picture";
        case MediaType::avi:
            return "an AVI video";
        case MediaType::wav:
            return "a WAV sound";
        case MediaType::midi:
            return "a MIDI file";
        case MediaType::other:
            break;
    }
    return "of no known type";
}

// One medium to embed: where it comes from, its size in bytes and, when it
// was converted, the bytes themselves (otherwise the file is copied).
struct Medium {
    fs::path path;
    std::int32_t size = 0;
    std::vector<std::uint8_t> converted;
};

class Manifest {
  public:
    Manifest(const json& root, fs::path base, bool allowUnknownNames, const ConvertOptions& convertOptions)
        : root_(root),
          base_(std::move(base)),
          allowUnknownNames_(allowUnknownNames),
          convertOptions_(convertOptions) {}

    void build(ShowHeader& header, std::vector<SlideRecord>& slides, std::vector<Medium>& media);

  private:
    void knownFields(const json& object, const std::string& where, std::set<std::string> allowed);
    void text(const json& object, const std::string& key, const std::string& where, char* field,
              std::size_t size, const char* fallback);
    double seconds(const json& object, const std::string& key, const std::string& where, double fallback);
    // Adds the medium at object[key] (if present) to media; returns its type.
    std::optional<MediaType> medium(const json& object, const std::string& key, const std::string& where,
                                    std::vector<Medium>& media, std::int32_t& size);
    void effectName(const json& object, const std::string& key, const std::string& where, char* field,
                    int list);

    const json& root_;
    fs::path base_;
    bool allowUnknownNames_;
    ConvertOptions convertOptions_;
};

void Manifest::knownFields(const json& object, const std::string& where, std::set<std::string> allowed) {
    if (!object.is_object())
        throw PackError{where, "must be an object"};
    for (const auto& [key, value] : object.items()) {
        if (!allowed.count(key))
            throw PackError{where + key, "is not a field of the manifest"};
    }
}

void Manifest::text(const json& object, const std::string& key, const std::string& where, char* field,
                    std::size_t size, const char* fallback) {
    std::string value = fallback;
    if (object.contains(key)) {
        if (!object[key].is_string())
            throw PackError{where + key, "must be a string"};
        value = object[key].get<std::string>();
    }
    if (value.size() > size - 1) {
        throw PackError{where + key, "is " + std::to_string(value.size()) +
                                         " bytes long; the show file holds at most " +
                                         std::to_string(size - 1)};
    }
    if (value.find('\0') != std::string::npos)
        throw PackError{where + key, "must not contain a NUL character"};
    std::memset(field, 0, size);
    std::memcpy(field, value.data(), value.size());
}

double Manifest::seconds(const json& object, const std::string& key, const std::string& where,
                         double fallback) {
    if (!object.contains(key))
        return fallback;
    const json& value = object[key];
    if (!value.is_number() || value.get<double>() < 0 || value.get<double>() > 2147483.0) {
        throw PackError{where + key, "must be a number of seconds from 0 to 2147483"};
    }
    return value.get<double>();
}

std::optional<MediaType> Manifest::medium(const json& object, const std::string& key,
                                          const std::string& where, std::vector<Medium>& media,
                                          std::int32_t& size) {
    size = 0;
    if (!object.contains(key) || object[key].is_null())
        return std::nullopt;
    if (!object[key].is_string())
        throw PackError{where + key, "must be a path"};
    fs::path path = base_ / object[key].get<std::string>();
    EmbeddedMedium embedded = embedMedium(path.string(), useOf(key), convertOptions_);
    if (!embedded.ok)
        throw PackError{where + key, embedded.error};
    for (const std::string& note : embedded.notes)
        std::fprintf(stderr, "vellumine-show pack: %s\n", note.c_str());
    for (const std::string& warning : embedded.warnings)
        std::fprintf(stderr, "vellumine-show pack: warning: %s\n", warning.c_str());
    if (embedded.size > INT32_MAX)
        throw PackError{where + key, path.string() + " is larger than a show can hold"};
    size = static_cast<std::int32_t>(embedded.size);
    media.push_back({path, size, std::move(embedded.bytes)});
    return typeOf(embedded.kind);
}

void Manifest::effectName(const json& object, const std::string& key, const std::string& where, char* field,
                          int list) {
    text(object, key, where, field, effectNameSize, "None");
    auto known = [&](const auto& names) {
        for (auto name : names) {
            if (name == field)
                return true;
        }
        return false;
    };
    bool found = list == 0 ? known(inEffectNames) : list == 1 ? known(motionNames) : known(outEffectNames);
    if (!found && !allowUnknownNames_) {
        throw PackError{where + key, "\"" + std::string(field) +
                                         "\" is not a known name (--allow-unknown-names lets it through)"};
    }
}

void Manifest::build(ShowHeader& header, std::vector<SlideRecord>& slides, std::vector<Medium>& media) {
    knownFields(root_, "",
                {"creator", "copyright", "logo", "backgroundSound", "music", "smoothScaling", "slides"});
    header = {};
    text(root_, "creator", "", header.creatorText, showTextSize, "");
    text(root_, "copyright", "", header.copyrightText, showTextSize, "");

    auto expect = [](std::optional<MediaType> type, MediaType wanted, const std::string& field) {
        if (type && *type != wanted) {
            throw PackError{
                field, std::string("must be ") + typeName(wanted) + ", but the file is " + typeName(*type)};
        }
    };
    expect(medium(root_, "logo", "", media, header.logoSize), MediaType::jpeg, "logo");
    if (header.logoSize != 0)
        header.logoKind = slideKindPicture;
    expect(medium(root_, "backgroundSound", "", media, header.backgroundSoundSize), MediaType::wav,
           "backgroundSound");
    expect(medium(root_, "music", "", media, header.musicSize), MediaType::midi, "music");

    if (root_.contains("smoothScaling")) {
        const json& smooth = root_["smoothScaling"];
        if (!smooth.is_boolean() && !smooth.is_number_integer()) {
            throw PackError{"smoothScaling", "must be true, false or an integer"};
        }
        header.smoothScaling = smooth.is_boolean() ? smooth.get<bool>() : smooth.get<std::int32_t>();
    }

    if (!root_.contains("slides") || !root_["slides"].is_array())
        throw PackError{"slides", "must be a list of slides"};
    const json& list = root_["slides"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string where = "slides[" + std::to_string(i) + "].";
        const json& entry = list[i];
        knownFields(
            entry, where,
            {"media", "sound", "in", "motion", "out", "inSeconds", "holdSeconds", "outSeconds", "placement"});
        SlideRecord slide{};
        std::optional<MediaType> type = medium(entry, "media", where, media, slide.mediaSize);
        if (!type)
            throw PackError{where + "media", "is missing: every slide needs a picture or a video"};
        if (*type == MediaType::jpeg) {
            slide.kind = slideKindPicture;
        } else if (*type == MediaType::avi) {
            slide.kind = slideKindVideo;
        } else {
            throw PackError{
                where + "media",
                std::string("must be a JPEG picture or an AVI video, but the file is ") + typeName(*type)};
        }
        expect(medium(entry, "sound", where, media, slide.soundSize), MediaType::wav, where + "sound");
        effectName(entry, "in", where, slide.inEffectName, 0);
        effectName(entry, "motion", where, slide.motionName, 1);
        effectName(entry, "out", where, slide.outEffectName, 2);
        slide.inSeconds = seconds(entry, "inSeconds", where, 1.0);
        slide.holdSeconds = seconds(entry, "holdSeconds", where, 5.0);
        slide.outSeconds = seconds(entry, "outSeconds", where, 1.0);
        slide.placement = 5;
        if (entry.contains("placement")) {
            const json& placement = entry["placement"];
            if (!placement.is_number_integer() || placement.get<int>() < 1 || placement.get<int>() > 9) {
                throw PackError{where + "placement",
                                "must be an integer from 1 (top left) to 9 (bottom right)"};
            }
            slide.placement = placement.get<int>();
        }
        slides.push_back(slide);
    }
    if (slides.size() > INT32_MAX)
        throw PackError{"slides", "too many slides"};
    header.slideCount = static_cast<std::int32_t>(slides.size());
}

class Progress {
  public:
    explicit Progress(std::uint64_t total) : total_(total), shown_(total >= progressThreshold && isatty(2)) {}
    void advance(std::uint64_t bytes) {
        done_ += bytes;
        if (!shown_)
            return;
        int percent = static_cast<int>(done_ * 100 / total_);
        if (percent == lastPercent_)
            return;
        lastPercent_ = percent;
        int filled = percent * 40 / 100;
        std::fprintf(stderr, "\rpacking [%s%s] %3d%%",
                     std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(40 - filled), '.').c_str(), percent);
        if (done_ >= total_)
            std::fputc('\n', stderr);
    }

  private:
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    int lastPercent_ = -1;
    bool shown_;
};

bool appendMedium(std::ofstream& out, const Medium& medium, Progress& progress) {
    if (!medium.converted.empty()) {
        out.write(reinterpret_cast<const char*>(medium.converted.data()),
                  static_cast<std::streamsize>(medium.converted.size()));
        progress.advance(medium.converted.size());
        return out.good();
    }
    std::ifstream in(medium.path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    std::uint64_t left = static_cast<std::uint64_t>(medium.size);
    while (left > 0 && in) {
        auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
        in.read(buffer.data(), chunk);
        if (in.gcount() != chunk)
            return false;
        out.write(buffer.data(), chunk);
        left -= static_cast<std::uint64_t>(chunk);
        progress.advance(static_cast<std::uint64_t>(chunk));
    }
    return left == 0 && out.good();
}

int runPack(const std::vector<std::string>& arguments) {
    std::string manifestPath;
    std::string outputPath;
    bool allowUnknownNames = false;
    ConvertOptions convertOptions;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == "-o" && i + 1 < arguments.size()) {
            outputPath = arguments[++i];
        } else if (arguments[i] == "--allow-unknown-names") {
            allowUnknownNames = true;
        } else if (arguments[i] == "--keep-codecs") {
            convertOptions.keepCodecs = true;
        } else if (arguments[i] == "--max-size" && i + 1 < arguments.size()) {
            char end = 0;
            if (std::sscanf(arguments[++i].c_str(), "%dx%d%c", &convertOptions.maxWidth,
                            &convertOptions.maxHeight, &end) != 2 ||
                convertOptions.maxWidth < 1 || convertOptions.maxHeight < 1) {
                std::fprintf(
                    stderr,
                    "vellumine-show pack: --max-size takes WIDTHxHEIGHT, e.g. 1920x1080, not \"%s\"\n",
                    arguments[i].c_str());
                return 2;
            }
        } else if (manifestPath.empty() && arguments[i][0] != '-') {
            manifestPath = arguments[i];
        } else {
            std::fprintf(stderr, "vellumine-show pack: unexpected argument \"%s\"\n", arguments[i].c_str());
            return 2;
        }
    }
    if (manifestPath.empty() || outputPath.empty()) {
        std::fprintf(stderr,
                     "usage: vellumine-show pack MANIFEST.json -o FILE.DAT [--allow-unknown-names] "
                     "[--max-size WxH] [--keep-codecs]\n");
        return 2;
    }

    json root;
    {
        std::ifstream in(manifestPath);
        if (!in) {
            std::fprintf(stderr, "vellumine-show pack: cannot read %s\n", manifestPath.c_str());
            return 1;
        }
        try {
            root = json::parse(in);
        } catch (const json::parse_error& error) {
            std::fprintf(stderr, "vellumine-show pack: %s is not valid JSON: %s\n", manifestPath.c_str(),
                         error.what());
            return 1;
        }
    }

    ShowHeader header{};
    std::vector<SlideRecord> slides;
    std::vector<Medium> media;
    try {
        Manifest(root, fs::path(manifestPath).parent_path(), allowUnknownNames, convertOptions)
            .build(header, slides, media);
    } catch (const PackError& error) {
        std::fprintf(stderr, "vellumine-show pack: %s: %s %s\n", manifestPath.c_str(),
                     error.field.empty() ? "manifest" : error.field.c_str(), error.message.c_str());
        return 1;
    }

    // Written beside the output under a name of its own, then renamed into place.
    std::string temporary = outputPath + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        std::fprintf(stderr, "vellumine-show pack: cannot create a file beside %s: %s\n", outputPath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    close(fd);
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "vellumine-show pack: %s\n", what);
        std::remove(temporary.c_str());
        return 1;
    };

    std::uint64_t total = 0;
    for (const Medium& medium : media)
        total += static_cast<std::uint64_t>(medium.size);
    Progress progress(total);
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    std::uint8_t headerBytes[showHeaderSize];
    writeShowHeader(header, headerBytes);
    out.write(reinterpret_cast<const char*>(headerBytes), showHeaderSize);
    std::size_t headerMedia =
        (header.logoSize != 0) + (header.backgroundSoundSize != 0) + (header.musicSize != 0);
    std::size_t next = 0;
    for (; next < headerMedia; ++next) {
        if (!appendMedium(out, media[next], progress))
            return fail(("cannot copy " + media[next].path.string()).c_str());
    }
    for (const SlideRecord& slide : slides) {
        std::uint8_t bytes[slideRecordSize];
        writeSlideRecord(slide, bytes);
        out.write(reinterpret_cast<const char*>(bytes), slideRecordSize);
        for (int item = 0; item < (slide.mediaSize != 0) + (slide.soundSize != 0); ++item, ++next) {
            if (!appendMedium(out, media[next], progress)) {
                return fail(("cannot copy " + media[next].path.string()).c_str());
            }
        }
    }
    out.close();
    if (!out)
        return fail(("cannot write " + temporary).c_str());
    if (std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
        return fail(("cannot rename the packed show to " + outputPath + ": " + std::strerror(errno)).c_str());
    }
    fs::permissions(outputPath, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
    return 0;
}

const CommandRegistration registration{
    "pack", "MANIFEST.json -o FILE.DAT [--allow-unknown-names] [--max-size WxH] [--keep-codecs]", runPack};

}  // namespace
