// Making a show file: a manifest read into the show's records and media
// (converted where the player needs it), then written front to back. Shared by
// vellumine-show pack and the shows the player makes from folders.
#include "packing.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "names.h"
#include "platform/linux/host/toolfiles.h"

namespace fs = std::filesystem;
// Fields keep the manifest's order, so that the first wrong one is reported.
using json = nlohmann::ordered_json;

// Judges by content, so the extension plays no part. A file that cannot be opened or is shorter
// than a signature leaves the count low, and the length tests then let it fall through to other
// instead of matching on the zeros in head.
MediaType sniff(const fs::path& path) {
    unsigned char head[12] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    auto count = in.gcount();
    if (count >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return MediaType::jpeg;
    // RIFF files share their first four bytes. Bytes 4 to 7 hold a length, which is skipped, and
    // bytes 8 to 11 tell an AVI video from a WAV sound, so both tests need all 12 bytes.
    if (count >= 12 && !std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "AVI ", 4))
        return MediaType::avi;
    if (count >= 12 && !std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "WAVE", 4))
        return MediaType::wav;
    if (count >= 4 && !std::memcmp(head, "MThd", 4))
        return MediaType::midi;
    return MediaType::other;
}

// The phrases are worded to follow "must be" and "the file is", as in "must be a WAV sound, but
// the file is of no known type". A changed phrase has to read well in both places.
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

namespace {

// The largest show file the Windows saver opens: larger ones it refuses with
// "Unable to open file for reading.".
constexpr std::uint64_t maxShowBytes = INT32_MAX;

// A caption is one line at the foot of a slide.
constexpr std::size_t maxCaptionBytes = 400;

// Media larger than this in total get a progress bar on a terminal.
constexpr std::uint64_t progressThreshold = 8u << 20;

// Brings the converter's own kinds into the type that sniff also returns, so that build can check
// a converted file and a stored one in the same way.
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

// The manifest's key alone decides how the converter treats a file. Both "backgroundSound" and a
// slide's "sound" reach the last line; a new key for anything but a sound needs its own test here.
MediumUse useOf(const std::string& key) {
    if (key == "media")
        return MediumUse::slideMedia;
    if (key == "logo")
        return MediumUse::logo;
    if (key == "music")
        return MediumUse::music;
    return MediumUse::sound;
}

}  // namespace

// One reading of one manifest. The byte total, the caption count and the exact flags build up as
// build runs, so an object serves for a single build. The root and the rules are held by reference
// and must outlive it. Media are appended in the order in which writeShow takes them: logo,
// background sound, music, then each slide's picture or video followed by its sound. A size other
// than 0 in a record is what tells writeShow that a medium is there.
class Manifest {
  public:
    // The slides' options start as a copy of the caller's, so that a layout can change them while
    // the logo and the sounds still use rules.convert untouched.
    Manifest(const json& root, fs::path base, const ManifestRules& rules)
        : root_(root), base_(std::move(base)), rules_(rules), slideConvert_(rules.convert) {}

    // Appends to slides and media without clearing them. Both should come in empty, because
    // writeShow counts its media from index 0 and slideCount is the size of the whole list.
    void build(ShowHeader& header, std::vector<SlideRecord>& slides, std::vector<Medium>& media);

  private:
    void knownFields(const json& object, const std::string& where, std::set<std::string> allowed);
    void text(const json& object, const std::string& key, const std::string& where, char* field,
              std::size_t size, const char* fallback);
    double seconds(const json& object, const std::string& key, const std::string& where, double fallback);
    std::int32_t integer(const json& object, const std::string& key, const std::string& where,
                         std::int64_t lowest, std::int64_t highest, const std::string& range);
    // Adds the medium at object[key] (if present) to media; returns its type.
    std::optional<MediaType> medium(const json& object, const std::string& key, const std::string& where,
                                    std::vector<Medium>& media, std::int32_t& size);
    // Adds the file as it is, told by its first bytes.
    MediaType storedMedium(const fs::path& path, const std::string& field, std::vector<Medium>& media,
                           std::int32_t& size);
    void effectName(const json& object, const std::string& key, const std::string& where, char* field,
                    EffectList list);
    // The slides' photos laid out for a screen: layout's fields into slideConvert_.
    void readLayout(const json& layout);
    // Adds the video's sound track (if it has one) as the slide's sound,
    // heard from leadSeconds into the slide, when the video starts to play.
    void videoSound(const fs::path& path, double leadSeconds, const std::string& field, std::vector<Medium>& media,
                    std::int32_t& size);
    // Adds bytes to the show's size; refuses field, naming what, when that
    // takes the show past what the Windows saver opens.
    void count(std::uint64_t bytes, const std::string& field, const std::string& what);

    const json& root_;
    fs::path base_;
    const ManifestRules& rules_;
    // While false, a name the lookup recognises is replaced by its canonical spelling. When true,
    // the manifest's spelling is stored unchanged.
    bool exactNames_ = false;
    bool exactMedia_ = false;
    // Starts at the header's size, since the header is written in every show; count adds each
    // slide record and medium to it.
    std::uint64_t showBytes_ = showHeaderSize;
    ConvertOptions slideConvert_;  // the slides' media's, with the layout
    // The slide's caption, and its corner: the captioned slides alternate
    // between the bottom left and the bottom right.
    std::string slideCaption_;
    bool captionOnRight_ = false;
    // Counts the captioned slides that got their medium. An even count puts the next caption on
    // the left, an odd one on the right: the first goes left, the second right.
    std::size_t captioned_ = 0;
};

// Called before a medium is added to the list, so an oversized show is refused while it is being
// built and not halfway through writing. A total of exactly 2147483647 bytes passes; one byte more
// is refused as "2.00 GB (2147483648 bytes)", where only the exact count shows by how much it is
// over.
void Manifest::count(std::uint64_t bytes, const std::string& field, const std::string& what) {
    showBytes_ += bytes;
    if (showBytes_ <= maxShowBytes)
        return;
    char size[32];
    std::snprintf(size, sizeof size, "%.2f GB", static_cast<double>(showBytes_) / (1u << 30));
    throw PackError{field, what + " takes the show to " + size + " (" + std::to_string(showBytes_) +
                               " bytes), past the 2 GB (" + std::to_string(maxShowBytes) +
                               " bytes) that the Windows saver opens"};
}

// Refuses unknown keys so that a misspelt optional field is reported instead of silently falling
// back to its default. It also establishes that the value is an object, which the lookups by key
// that follow depend on.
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
    // One byte of the field is kept for the ending NUL, so a field of size bytes takes size - 1.
    // The length is in bytes, so a character outside ASCII counts for more than one.
    if (value.size() > size - 1) {
        throw PackError{where + key, "is " + std::to_string(value.size()) +
                                         " bytes long; the show file holds at most " +
                                         std::to_string(size - 1)};
    }
    // A NUL inside the text would end it early for a reader that takes the field as a C string,
    // and the rest would be lost without a word.
    if (value.find('\0') != std::string::npos)
        throw PackError{where + key, "must not contain a NUL character"};
    // Clearing the whole field first gives the text its ending NUL and makes the unused tail
    // zeros, so the same manifest gives the same bytes.
    std::memset(field, 0, size);
    std::memcpy(field, value.data(), value.size());
}

// An absent field gives the fallback without a range check. A field that is present must be a
// number, so null is refused here, unlike for a medium.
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

// The key must be present, as there is no fallback; the callers test for it first. The bounds they
// pass lie within 32 bits, which keeps the last cast from losing anything.
std::int32_t Manifest::integer(const json& object, const std::string& key, const std::string& where,
                               std::int64_t lowest, std::int64_t highest, const std::string& range) {
    const json& value = object[key];
    std::int64_t number = 0;
    // The JSON library keeps unsigned and signed integers apart. An unsigned value above
    // INT64_MAX, such as 9223372036854775808, is refused here, since the cast would turn it
    // negative. A number with a fraction part, even 5.0, matches neither branch and is refused
    // too.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
        number = static_cast<std::int64_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer() && !value.is_number_unsigned()) {
        number = value.get<std::int64_t>();
    } else {
        throw PackError{where + key, "must be " + range};
    }
    if (number < lowest || number > highest)
        throw PackError{where + key, "must be " + range};
    return static_cast<std::int32_t>(number);
}

// Tries three sources in turn: the file as it is under exactMedia, the copy the caller kept, then
// the converter. Each one sets size and appends exactly one medium on success. A failure throws
// before anything is appended, which lets build leave a slide out without disturbing the order of
// the media.
std::optional<MediaType> Manifest::medium(const json& object, const std::string& key,
                                          const std::string& where, std::vector<Medium>& media,
                                          std::int32_t& size) {
    size = 0;
    // Null means the same as an absent key here: no medium, size 0 and no type. A slide without a
    // picture relies on it.
    if (!object.contains(key) || object[key].is_null())
        return std::nullopt;
    const json& value = object[key];
    // A copy for each medium, so one slide's caption or partner photo cannot leak into the next.
    ConvertOptions options = key == "media" ? slideConvert_ : rules_.convert;
    fs::path path;
    if (key == "media" && value.is_array()) {
        if (value.size() != 2 || !value[0].is_string() || !value[1].is_string())
            throw PackError{where + key,
                            "must be a path, or a list of the two paths of portraits side by side"};
        // Joining to base leaves an absolute path as it stands, because the filesystem library
        // lets an absolute right side replace the left.
        path = base_ / value[0].get<std::string>();
        options.pairedWith = (base_ / value[1].get<std::string>()).string();
    } else if (!value.is_string()) {
        throw PackError{where + key, "must be a path"};
    } else {
        path = base_ / value.get<std::string>();
    }
    if (key == "media") {
        options.caption = slideCaption_;
        options.captionOnRight = captionOnRight_;
    }
    // A pair or a caption is drawn into the picture: never the file as it is.
    const bool asItIs = options.pairedWith.empty() && options.caption.empty();
    // A file of no known type is not stored as it is even under exactMedia; it goes on to the
    // converter, which accepts or refuses it.
    if (exactMedia_ && asItIs && sniff(path) != MediaType::other)
        return storedMedium(path, where + key, media, size);
    if (rules_.kept && asItIs) {
        Medium kept;
        MediaType type = MediaType::other;
        // The callback is given only the path and knows nothing of a caption or a partner, which
        // is why media with either skip it.
        if (rules_.kept(path, kept, type)) {
            count(static_cast<std::uint64_t>(kept.size), where + key, path.string());
            size = kept.size;
            media.push_back(std::move(kept));
            return type;
        }
    }
    EmbeddedMedium embedded = embedMedium(path.string(), useOf(key), options);
    // Asked before the result is looked at, so a wish to stop wins over a conversion error, and
    // the callback also hears of files that failed. PackStopped is a type of its own, so the
    // handler in build that leaves out bad slides does not catch it.
    if (rules_.embedded && !rules_.embedded(path))
        throw PackStopped{};
    if (!embedded.ok)
        throw PackError{where + key, embedded.error};
    for (const std::string& note : embedded.notes)
        std::fprintf(stderr, "%s: %s\n", rules_.speaker.c_str(), note.c_str());
    for (const std::string& warning : embedded.warnings)
        std::fprintf(stderr, "%s: warning: %s\n", rules_.speaker.c_str(), warning.c_str());
    if (embedded.size > INT32_MAX)
        throw PackError{where + key, path.string() + " is larger than a show can hold"};
    // The size was checked against INT32_MAX just before, so the cast below is exact and a single
    // huge file gets its own message instead of the one about the show's total.
    count(embedded.size, where + key, path.string());
    size = static_cast<std::int32_t>(embedded.size);
    media.push_back({path, size, std::move(embedded.bytes)});
    return typeOf(embedded.kind);
}

MediaType Manifest::storedMedium(const fs::path& path, const std::string& field, std::vector<Medium>& media,
                                 std::int32_t& size) {
    std::error_code error;
    auto bytes = fs::file_size(path, error);
    if (error || !fs::is_regular_file(path))
        throw PackError{field, "cannot read " + path.string()};
    // The size and kind of a file can be read without permission to read its contents. Opening it
    // here reports that now, with the manifest's field, and not later when writeShow copies it.
    if (std::ifstream probe(path, std::ios::binary); !probe)
        throw PackError{field, "cannot read " + path.string()};
    // An empty file would give size 0, which in the records means that there is no medium, and
    // writeShow's count of the media would then slip by one.
    if (bytes == 0)
        throw PackError{field, path.string() + " is empty"};
    if (bytes > INT32_MAX)
        throw PackError{field, path.string() + " is larger than a show can hold"};
    count(bytes, field, path.string());
    size = static_cast<std::int32_t>(bytes);
    // With the converted bytes left empty, appendMedium copies the file from its path.
    media.push_back({path, size, {}});
    return sniff(path);
}

// Must run before the first slide's medium, because medium copies slideConvert_ each time. Without
// a "layout" key this is not called and the caller's options stand.
void Manifest::readLayout(const json& layout) {
    knownFields(layout, "layout.", {"screen", "room", "maxUpscale", "fill"});
    if (layout.contains("fill")) {
        const json& fill = layout["fill"];
        if (!fill.is_string() || (fill != "black" && fill != "blur"))
            throw PackError{"layout.fill", "must be \"black\" or \"blur\""};
        slideConvert_.blurFill = fill == "blur";
    }
    // A layout that names no screen still gets one: an empty "layout" object lays the photos out
    // for 1920x1080.
    slideConvert_.screenWidth = 1920;
    slideConvert_.screenHeight = 1080;
    if (layout.contains("screen")) {
        const json& screen = layout["screen"];
        char x = 0, rest = 0;
        int width = 0, height = 0;
        if (!screen.is_string() ||
            std::sscanf(screen.get<std::string>().c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 ||
            (x != 'x' && x != 'X') || width < 16 || height < 16 || width > 16384 || height > 16384)
            throw PackError{"layout.screen", "must be a size such as \"1920x1080\", from 16x16 to 16384x16384"};
        slideConvert_.screenWidth = width;
        slideConvert_.screenHeight = height;
    }
    if (layout.contains("room")) {
        const json& room = layout["room"];
        // Put as a negated range so that a NaN, for which both comparisons are false, is refused
        // as well.
        if (!room.is_number() || !(room.get<double>() >= 0.01 && room.get<double>() <= 0.5))
            throw PackError{"layout.room", "must be a share of the screen's width from 0.01 to 0.5"};
        slideConvert_.room = room.get<double>();
    }
    if (layout.contains("maxUpscale")) {
        const json& most = layout["maxUpscale"];
        if (!most.is_number() || !(most.get<double>() >= 1 && most.get<double>() <= 8))
            throw PackError{"layout.maxUpscale", "must be a factor from 1 to 8"};
        slideConvert_.maxUpscale = most.get<double>();
    }
}

// On each early return size keeps the 0 that build gave the slide, which stands for no sound.
void Manifest::videoSound(const fs::path& path, double leadSeconds, const std::string& field,
                          std::vector<Medium>& media, std::int32_t& size) {
    EmbeddedMedium track = embedSoundTrack(path.string(), leadSeconds);
    // The video plays without it, as the player plays every video.
    if (!track.ok) {
        std::fprintf(stderr, "%s: warning: %s; the slide has no sound\n", rules_.speaker.c_str(),
                     track.error.c_str());
        if (rules_.soundless)
            rules_.soundless->push_back(track.error);
        return;
    }
    // A video without a sound track is normal and gets no warning.
    if (track.size == 0)
        return;
    for (const std::string& note : track.notes)
        std::fprintf(stderr, "%s: %s\n", rules_.speaker.c_str(), note.c_str());
    if (track.size > INT32_MAX)
        throw PackError{field, path.string() + "'s sound track is larger than a show can hold"};
    count(track.size, field, path.string() + "'s sound track");
    size = static_cast<std::int32_t>(track.size);
    // The path is the video's own and serves to name it in messages; the sound itself is in the
    // converted bytes.
    media.push_back({path, size, std::move(track.bytes)});
}

// Leaves one of three results in the field: the canonical name, the name as written when unknown
// names are allowed or exactNames is set, or "None" when the key is absent. The length is checked
// on the name as written, before any lookup.
void Manifest::effectName(const json& object, const std::string& key, const std::string& where, char* field,
                          EffectList list) {
    text(object, key, where, field, effectNameSize, "None");
    auto refusal = [&](const NameLookup& lookup) {
        std::string message = unknownNameMessage(field, list, lookup);
        // A message that ends in a question mark already closes its sentence; any other gets a
        // full stop before the hint is joined on.
        message += message.back() == '?' ? " " : ". ";
        return PackError{where + key, message +
                                          "`vellumine-show effects` lists the names; --allow-unknown-names "
                                          "keeps it as written"};
    };
    if (exactNames_) {
        // Code 0 is taken to mean that the name is unknown. The full lookup runs only to word the
        // refusal.
        if (effectCode(field, list) == 0 && !rules_.allowUnknownNames)
            throw refusal(lookUpEffectName(field, list));
        return;
    }
    const NameLookup lookup = lookUpEffectName(field, list);
    if (!lookup.canonical.empty()) {
        // The canonical name may be shorter than the one written, so the field is cleared first,
        // or the old ending would remain behind it.
        std::memset(field, 0, effectNameSize);
        std::memcpy(field, lookup.canonical.data(), lookup.canonical.size());
    } else if (!rules_.allowUnknownNames) {
        throw refusal(lookup);
    }
}

// The order of steps matters: the layout and exactMedia are read before the first medium, and
// exactNames before the slides' effect names. After a throw the outputs may be partly filled and
// should not be written.
void Manifest::build(ShowHeader& header, std::vector<SlideRecord>& slides, std::vector<Medium>& media) {
    knownFields(root_, "",
                {"creator", "copyright", "logo", "backgroundSound", "music", "smoothScaling", "layout",
                 "exactNames", "exactMedia", "slides"});
    if (root_.contains("layout"))
        readLayout(root_["layout"]);
    header = {};
    // Media as the show held them, for manifests that extract wrote: a file
    // that is a JPEG, AVI, WAV or MIDI file already goes in unchecked, so that
    // the show packs again byte for byte.
    if (root_.contains("exactMedia")) {
        if (!root_["exactMedia"].is_boolean())
            throw PackError{"exactMedia", "must be true or false"};
        exactMedia_ = root_["exactMedia"].get<bool>();
    }
    text(root_, "creator", "", header.creatorText, showTextSize, "");
    text(root_, "copyright", "", header.copyrightText, showTextSize, "");

    auto expect = [](std::optional<MediaType> type, MediaType wanted, const std::string& field) {
        // An absent medium has no type and passes. The medium is already in the list by the time
        // this runs, which does no harm because a mismatch ends the build.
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

    // Smooth unless the manifest says otherwise: a picture reduced without it
    // shows speckles of false colour along its colour edges.
    header.smoothScaling = 1;
    if (root_.contains("smoothScaling")) {
        const json& smooth = root_["smoothScaling"];
        // True and false become 1 and 0, while an integer is kept as given, so a value other than
        // 0 or 1 from an existing show is not flattened.
        header.smoothScaling = smooth.is_boolean() ? smooth.get<bool>()
                                                   : integer(root_, "smoothScaling", "", INT32_MIN, INT32_MAX,
                                                             "true, false or an integer");
    }
    if (root_.contains("exactNames")) {
        if (!root_["exactNames"].is_boolean())
            throw PackError{"exactNames", "must be true or false"};
        exactNames_ = root_["exactNames"].get<bool>();
    }

    if (!root_.contains("slides") || !root_["slides"].is_array())
        throw PackError{"slides", "must be a list of slides"};
    const json& list = root_["slides"];
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::string where = "slides[" + std::to_string(i) + "].";
        const json& entry = list[i];
        knownFields(entry, where,
                    {"media", "kind", "sound", "in", "motion", "out", "inSeconds", "holdSeconds",
                     "outSeconds", "placement", "caption"});
        // Zeroed, so both sizes start as "no medium" and stay so unless medium or videoSound sets
        // them.
        SlideRecord slide{};
        count(slideRecordSize, "slides", "slide " + std::to_string(i + 1));
        // Missing and null are kept apart: null asks for a slide without a picture, while a
        // missing key is refused as a likely slip.
        if (!entry.contains("media")) {
            throw PackError{
                where + "media",
                "is missing: every slide needs a picture or a video (null for a slide without one)"};
        }
        // Cleared for each slide, or a slide without a caption would be drawn with the previous
        // one's.
        slideCaption_.clear();
        if (entry.contains("caption")) {
            const json& caption = entry["caption"];
            if (!caption.is_string() || caption.get<std::string>().find('\0') != std::string::npos)
                throw PackError{where + "caption", "must be a text"};
            if (caption.get<std::string>().size() > maxCaptionBytes)
                throw PackError{where + "caption", "is " + std::to_string(caption.get<std::string>().size()) +
                                                       " bytes long; a caption may have at most " +
                                                       std::to_string(maxCaptionBytes)};
            slideCaption_ = caption.get<std::string>();
            captionOnRight_ = captioned_ % 2 == 1;
        }
        std::optional<MediaType> type;
        try {
            type = medium(entry, "media", where, media, slide.mediaSize);
        } catch (const PackError& bad) {
            const json& named = entry["media"];
            const bool pair =
                named.is_array() && named.size() == 2 && named[0].is_string() && named[1].is_string();
            // Only a well-formed path or pair can be left out. A "media" of the wrong shape is a
            // mistake in the manifest and fails the show even under leaveOutBadMedia, as does a
            // leftOut list that was not given.
            if (!rules_.leaveOutBadMedia || !rules_.leftOut || !(named.is_string() || pair))
                throw;
            // The message starts with the file's path; the note puts it first, then why.
            std::string why = bad.message;
            std::string paths;
            int failed = -1;  // which of a pair's two the message names
            for (std::size_t k = 0; k < (pair ? 2u : 1u); ++k) {
                const std::string path = (base_ / (pair ? named[k] : named).get<std::string>()).string();
                paths += (paths.empty() ? "" : " and ") + path;
                // Tests whether the message begins with this path, and cuts it off with the colon
                // and spaces after it. For "/p/a.jpg: cannot be read" the path is 8 long, the
                // first other character is at 10, and "cannot be read" remains. For a pair, k also
                // tells which photo failed.
                if (why.rfind(path, 0) == 0 && why.size() > path.size()) {
                    why = why.substr(why.find_first_not_of(" :", path.size()));
                    failed = static_cast<int>(k);
                }
            }
            // The other photo of a pair is a slide of its own.
            if (pair && failed >= 0) {
                // The entry is copied with a single path in place of the pair, so medium takes it
                // as an ordinary slide. The caption is still in slideCaption_ and is drawn on the
                // remaining photo.
                json alone = entry;
                alone["media"] = named[1 - failed];
                try {
                    type = medium(alone, "media", where, media, slide.mediaSize);
                    const std::string path = (base_ / named[failed].get<std::string>()).string();
                    rules_.leftOut->push_back("left out " + path + ": " + why + " (" +
                                              (base_ / named[1 - failed].get<std::string>()).string() +
                                              " stands alone)");
                    // Marks the slide as rescued. If the second try fails too, failed keeps its 0
                    // or 1, and the slide is left out below with both paths and the first reason.
                    failed = -2;
                } catch (const PackError&) {
                }
            }
            if (failed != -2) {
                rules_.leftOut->push_back("left out " + paths + ": " + why);
                // Skips the rest of the entry, so the sound, effects and times of a slide that is
                // left out are not checked.
                continue;
            }
        }
        // Counted only once the medium is in, so a slide that was left out does not use up a
        // corner and the captions still alternate.
        if (!slideCaption_.empty() && slide.mediaSize != 0)
            ++captioned_;
        if (entry.contains("kind")) {
            // As stored, for shows that extract took apart: the media are not told.
            slide.kind = integer(entry, "kind", where, INT32_MIN, INT32_MAX, "an integer kind code");
        } else if (!type) {
            slide.kind = 0;
        } else if (*type == MediaType::jpeg) {
            slide.kind = slideKindPicture;
        } else if (*type == MediaType::avi) {
            slide.kind = slideKindVideo;
        } else {
            throw PackError{
                where + "media",
                std::string("must be a JPEG picture or an AVI video, but the file is ") + typeName(*type)};
        }
        // Read before the sound, because a video's own track is delayed by the slide's inSeconds.
        slide.inSeconds = seconds(entry, "inSeconds", where, 1.0);
        slide.holdSeconds = seconds(entry, "holdSeconds", where, 5.0);
        slide.outSeconds = seconds(entry, "outSeconds", where, 1.0);
        // The presence of the key decides, not its value: "sound" set to null gives a video no
        // sound, while leaving it out takes the video's own track. Under exactMedia no track is
        // added, since the manifest already lists the sounds the show held.
        if (entry.contains("sound")) {
            expect(medium(entry, "sound", where, media, slide.soundSize), MediaType::wav, where + "sound");
        } else if (type == MediaType::avi && !exactMedia_) {
            videoSound(base_ / entry["media"].get<std::string>(), slide.inSeconds, where + "media", media,
                       slide.soundSize);
        }
        effectName(entry, "in", where, slide.inEffectName, EffectList::in);
        effectName(entry, "motion", where, slide.motionName, EffectList::motion);
        effectName(entry, "out", where, slide.outEffectName, EffectList::out);
        // The middle of the nine places, used when the manifest names none.
        slide.placement = 5;
        if (entry.contains("placement")) {
            slide.placement =
                integer(entry, "placement", where, 1, 9, "an integer from 1 (top left) to 9 (bottom right)");
        }
        slides.push_back(slide);
    }
    if (slides.size() > INT32_MAX)
        throw PackError{"slides", "too many slides"};
    // Also reached when the manifest had slides but each one was left out.
    if (slides.empty() && !rules_.allowEmpty)
        throw PackError{"slides",
                        "is empty: a show needs at least one slide (--allow-empty packs it anyway)"};
    header.slideCount = static_cast<std::int32_t>(slides.size());
}

namespace {

class Progress {
  public:
    explicit Progress(std::uint64_t total)
        : total_(total), shown_(total >= progressThreshold && standardErrorIsTerminal()) {}
    void advance(std::uint64_t bytes) {
        done_ += bytes;
        if (!shown_)
            return;
        // Multiplied before dividing, in 64 bits: 100 times a show near 2 GB no longer fits in 32.
        int percent = static_cast<int>(done_ * 100 / total_);
        // Redraws only when the whole percent changes, however many chunks are copied. Starting
        // from -1 lets 0% be drawn too.
        if (percent == lastPercent_)
            return;
        lastPercent_ = percent;
        // The bar is 40 characters wide. At 37%, 37 * 40 / 100 gives 14, so 14 hashes and 26 dots
        // are drawn.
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

// Writes exactly medium.size bytes from a file, since the records and the offsets already state
// that size. A source that has grown is cut at it, and one that has shrunk is a failure.
bool appendMedium(std::FILE* out, const Medium& medium, Progress& progress) {
    if (!medium.converted.empty()) {
        progress.advance(medium.converted.size());
        return std::fwrite(medium.converted.data(), 1, medium.converted.size(), out) ==
               medium.converted.size();
    }
    std::ifstream in(medium.path, std::ios::binary);
    // A medium kept from an earlier show can lie in the middle of a file; others start at 0.
    if (medium.offset)
        in.seekg(static_cast<std::streamoff>(medium.offset));
    std::vector<char> buffer(1 << 20);
    std::uint64_t left = static_cast<std::uint64_t>(medium.size);
    while (left > 0 && in) {
        // Goes in pieces of at most 1 MiB, so a large video is never held in memory whole: 2.5 MiB
        // takes two full pieces and one of half a MiB.
        auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
        in.read(buffer.data(), chunk);
        if (in.gcount() != chunk)
            return false;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(chunk), out) !=
            static_cast<std::size_t>(chunk))
            return false;
        left -= static_cast<std::uint64_t>(chunk);
        progress.advance(static_cast<std::uint64_t>(chunk));
    }
    // A file that did not open skips the loop with bytes still left, and so counts as failed.
    return left == 0;
}

}  // namespace

// Each call makes a fresh Manifest, so no totals or flags carry over from one show to the next.
// PackError and PackStopped pass through to the caller.
void buildShow(const json& manifest, const fs::path& base, const ManifestRules& rules, ShowHeader& header,
               std::vector<SlideRecord>& slides, std::vector<Medium>& media) {
    Manifest(manifest, base, rules).build(header, slides, media);
}

// Relies on build's order: media is walked once with a single index, and the sizes in the header
// and records say how many belong to each. An extra or missing entry would shift all that follow.
bool writeShow(std::FILE* out, const ShowHeader& header, const std::vector<SlideRecord>& slides,
               const std::vector<Medium>& media, std::string& error, std::vector<std::uint64_t>* offsets) {
    // Keeps the place in the file by adding up sizes, without asking the stream, so offsets count
    // from the start of the show. Each is taken before its medium's size is added.
    std::uint64_t at = showHeaderSize;
    auto place = [&](const Medium& medium) {
        if (offsets)
            offsets->push_back(at);
        at += static_cast<std::uint64_t>(medium.size);
    };
    std::uint64_t total = 0;
    for (const Medium& medium : media)
        total += static_cast<std::uint64_t>(medium.size);
    Progress progress(total);
    std::uint8_t headerBytes[showHeaderSize];
    writeShowHeader(header, headerBytes);
    std::fwrite(headerBytes, 1, showHeaderSize, out);
    // Each test counts as 1 or 0. With a logo and music but no background sound the sum is 2, and
    // media[0] and media[1] belong to the header.
    std::size_t headerMedia =
        (header.logoSize != 0) + (header.backgroundSoundSize != 0) + (header.musicSize != 0);
    std::size_t next = 0;
    for (; next < headerMedia; ++next) {
        place(media[next]);
        if (!appendMedium(out, media[next], progress)) {
            error = "cannot copy " + media[next].path.string();
            return false;
        }
    }
    for (const SlideRecord& slide : slides) {
        std::uint8_t bytes[slideRecordSize];
        writeSlideRecord(slide, bytes);
        std::fwrite(bytes, 1, slideRecordSize, out);
        // The record comes before its own media, so its size must be added before their places are
        // noted.
        at += slideRecordSize;
        // Takes 0, 1 or 2 media for the slide. With both, the picture or video comes first and the
        // sound second, as build appended them.
        for (int item = 0; item < (slide.mediaSize != 0) + (slide.soundSize != 0); ++item, ++next) {
            place(media[next]);
            if (!appendMedium(out, media[next], progress)) {
                error = "cannot copy " + media[next].path.string();
                return false;
            }
        }
    }
    return true;
}
