// vellumine-show extract: writes every embedded medium of a show file into a
// directory under a readable name (logo.jpg, slide-01.jpg, slide-01-sound.wav)
// and manifest.json beside them, from which pack makes the same show file
// again, byte for byte. Each file is created where nothing stands (never
// through a link) unless --force replaces what is there.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "media.h"
#include "names.h"
#include "platform/linux/host/toolfiles.h"
#include "showlayout.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// One name for the check for existing files, the writing and the messages, which have to agree.
constexpr const char* manifestName = "manifest.json";

// Writes bytes (or the item of the show) to directory/name by way of a file
// of its own, so that an interrupted extract leaves no part of a file.
class Extractor {
  public:
    // The show is opened once here and stays open; writeItem seeks in it for each item. existing
    // decides for all files alike what publish does when the name is taken.
    Extractor(std::string showPath, fs::path directory, ExistingEntry existing)
        : in_(showPath, std::ios::binary), directory_(std::move(directory)), existing_(existing) {}

    // Copies the item in pieces of at most 1 MiB, so that a long video does not have to fit into
    // memory: 2500000 bytes go as 1048576, 1048576 and 402848.
    bool writeItem(const LayoutItem& item, std::string& error) {
        return write(item.fileName, error, [&](std::FILE* out) {
            // A failed state left by an earlier read would make the seek fail, so it is cleared
            // first.
            in_.clear();
            in_.seekg(static_cast<std::streamoff>(item.offset));
            std::vector<char> buffer(1 << 20);
            for (auto left = static_cast<std::uint64_t>(item.size); left > 0;) {
                auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(left, buffer.size()));
                in_.read(buffer.data(), chunk);
                // Fewer bytes than asked for means that the show ends inside the item; write then
                // reports it and does not publish the file.
                if (in_.gcount() != chunk)
                    return false;
                std::fwrite(buffer.data(), 1, static_cast<std::size_t>(chunk), out);
                left -= static_cast<std::uint64_t>(chunk);
            }
            return true;
        });
    }

    bool writeText(const std::string& name, const std::string& text, std::string& error) {
        return write(name, error, [&](std::FILE* out) {
            std::fwrite(text.data(), 1, text.size(), out);
            return true;
        });
    }

  private:
    // The way both kinds of file take: create a working file, let fill write into it, then publish
    // it under its final name. A false from create or fill returns before publish, so nothing
    // appears under the final name.
    template <typename Fill>
    bool write(const std::string& name, std::string& error, Fill fill) {
        const fs::path path = directory_ / name;
        GuardedFile file;
        if (!file.create(path.string() + ".", "", error))
            return false;
        if (!fill(file.stream())) {
            // Comes from writeItem alone, as the fill of writeText returns true in every case.
            error = "cannot read " + name + " from the show";
            return false;
        }
        return file.publish(path.string(), existing_, error);
    }

    std::ifstream in_;
    fs::path directory_;
    ExistingEntry existing_;
};

// The kind pack gives a slide with this medium (none for a medium it does not take).
std::optional<std::int32_t> toldKind(const fs::path& media) {
    // Looks at the extracted file, so the media must be in the directory before manifestOf asks.
    switch (sniff(media)) {
        case MediaType::jpeg:
            return slideKindPicture;
        case MediaType::avi:
            return slideKindVideo;
        default:
            return std::nullopt;
    }
}

// False for an item the show does not have as well as for one that is cut short.
bool complete(const std::optional<LayoutItem>& item) {
    return item && item->complete;
}

// A slide is in the manifest when the show holds all of it.
bool wholeSlide(const LayoutSlide& slide) {
    // Unlike complete, this accepts a missing medium or sound: a slide without sound is whole, a
    // slide whose sound is cut short is not.
    return (!slide.media || slide.media->complete) && (!slide.sound || slide.sound->complete);
}

// JSON has no infinity and no NaN, so these become null.
ordered_json seconds(double value) {
    return std::isfinite(value) ? ordered_json(value) : ordered_json(nullptr);
}

// What the manifest says of the show. notes gets each way in which packing it
// again would not give the same file, and the options that packing needs.
ordered_json manifestOf(const ShowLayout& layout, const fs::path& directory, const std::string& showPath,
                        std::vector<std::string>& notes) {
    // Builds the manifest from the parsed layout and reads the show a second time to find what the
    // parsed fields do not cover. The media must already have been written to directory, because
    // toldKind examines them there.
    const ShowHeader& h = layout.header;
    ordered_json manifest = ordered_json::object();
    manifest["creator"] = h.creatorText;
    manifest["copyright"] = h.copyrightText;
    if (complete(layout.logo))
        manifest["logo"] = layout.logo->fileName;
    if (complete(layout.backgroundSound))
        manifest["backgroundSound"] = layout.backgroundSound->fileName;
    if (complete(layout.music))
        manifest["music"] = layout.music->fileName;
    // 0 and 1 become false and true; another value, such as 2, stays a number so that it is not
    // lost.
    manifest["smoothScaling"] = h.smoothScaling == 0 || h.smoothScaling == 1
                                    ? ordered_json(h.smoothScaling == 1)
                                    : ordered_json(h.smoothScaling);

    // The header is written anew from its parsed fields and compared with the bytes in the file. A
    // difference means that the file holds something the fields do not, which packing could not
    // bring back.
    std::ifstream in(showPath, std::ios::binary);
    std::uint8_t headerBytes[showHeaderSize] = {};
    in.read(reinterpret_cast<char*>(headerBytes), showHeaderSize);
    std::uint8_t again[showHeaderSize];
    writeShowHeader(h, again);
    if (std::memcmp(headerBytes, again, showHeaderSize) != 0)
        notes.push_back("the header holds bytes outside its fields, which a manifest cannot carry");
    // The kind expected here is the picture kind with a complete logo and 0 without one; the
    // manifest has no entry for another value.
    if (h.logoKind != (complete(layout.logo) ? slideKindPicture : 0))
        notes.push_back("the header's logo kind is " + std::to_string(h.logoKind) +
                        ", which pack sets from the logo itself");

    bool unknownNames = false;
    bool exactNames = false;
    ordered_json slides = ordered_json::array();
    // end follows the last byte that the manifest accounts for. It is overwritten, not compared
    // for the larger value, so the parts must be visited in the order in which they stand in the
    // file.
    std::uint64_t end = showHeaderSize;
    for (const auto* item : {&layout.logo, &layout.backgroundSound, &layout.music}) {
        if (complete(*item))
            end = (*item)->offset + static_cast<std::uint64_t>((*item)->size);
    }
    for (std::size_t i = 0; i < layout.slides.size(); ++i) {
        const LayoutSlide& slide = layout.slides[i];
        const SlideRecord& r = slide.record;
        // Stops at the first slide that is cut short instead of skipping it, so the slides in the
        // manifest are an unbroken run from the first and keep their numbers.
        if (!wholeSlide(slide))
            break;
        const std::string label = "slide " + std::to_string(i + 1);
        std::uint8_t recordBytes[slideRecordSize] = {};
        // A short read in an earlier round would otherwise block this seek and each one after it.
        in.clear();
        in.seekg(static_cast<std::streamoff>(slide.recordOffset));
        in.read(reinterpret_cast<char*>(recordBytes), slideRecordSize);
        std::uint8_t recordAgain[slideRecordSize];
        writeSlideRecord(r, recordAgain);
        if (std::memcmp(recordBytes, recordAgain, slideRecordSize) != 0)
            notes.push_back("the record of " + label + " holds bytes outside its fields");
        // The record counts first; its medium and then its sound move the end further at the
        // bottom of the loop.
        end = slide.recordOffset + slideRecordSize;

        ordered_json entry = ordered_json::object();
        entry["media"] = slide.media ? ordered_json(slide.media->fileName) : ordered_json(nullptr);
        // A slide without a medium is expected to have kind 0. For a medium that toldKind does not
        // know the optional is empty, which differs from any number, so the kind is then written
        // out.
        const std::optional<std::int32_t> told =
            slide.media ? toldKind(directory / slide.media->fileName) : 0;
        if (told != r.kind)
            entry["kind"] = r.kind;
        if (slide.sound)
            entry["sound"] = slide.sound->fileName;
        const std::pair<const char*, EffectList> names[] = {{r.inEffectName, EffectList::in},
                                                            {r.motionName, EffectList::motion},
                                                            {r.outEffectName, EffectList::out}};
        // Runs parallel to names above: the same k picks the key and the effect, so the order of
        // both must match.
        const char* keys[] = {"in", "motion", "out"};
        for (std::size_t k = 0; k < 3; ++k) {
            entry[keys[k]] = names[k].first;
            // An empty canonical name means that the effect is unknown. A canonical name that
            // differs from the one in the record, in its capitals for example, asks for
            // exactNames, so that the record's own spelling is kept.
            const NameLookup lookup = lookUpEffectName(names[k].first, names[k].second);
            unknownNames |= lookup.canonical.empty();
            exactNames |= !lookup.canonical.empty() && lookup.canonical != names[k].first;
        }
        entry["inSeconds"] = seconds(r.inSeconds);
        entry["holdSeconds"] = seconds(r.holdSeconds);
        entry["outSeconds"] = seconds(r.outSeconds);
        for (double value : {r.inSeconds, r.holdSeconds, r.outSeconds}) {
            // Written as a negated range so that NaN is caught too: its comparisons are false, and
            // the negation makes the test true.
            if (!(value >= 0 && value <= 2147483.0)) {
                notes.push_back(label + " has a phase of " + std::to_string(value) +
                                " s, outside the 0 to 2147483 s that pack takes");
            }
        }
        entry["placement"] = r.placement;
        if (!placementName(r.placement))
            notes.push_back(label + " has placement " + std::to_string(r.placement) +
                            ", outside the 1 to 9 pack takes");
        slides.push_back(std::move(entry));
        for (const auto* item : {&slide.media, &slide.sound}) {
            if (*item)
                end = (*item)->offset + static_cast<std::uint64_t>((*item)->size);
        }
    }
    if (exactNames)
        manifest["exactNames"] = true;
    // The media go in again as the show holds them, never converted.
    manifest["exactMedia"] = true;
    // slides is empty after the move, so the check for a show without slides further down asks the
    // manifest instead.
    manifest["slides"] = std::move(slides);

    // At most one of these notes is given, since damage would by itself explain a wrong count or
    // bytes left over. In the last case the subtraction cannot wrap: a file of 1000 bytes with end
    // at 990 reports 10.
    if (!layout.damage.empty()) {
        notes.push_back("the show is damaged (" + layout.damage + "); the manifest holds what comes before");
    } else if (h.slideCount != static_cast<std::int32_t>(layout.slides.size())) {
        notes.push_back("the header counts " + std::to_string(h.slideCount) + " slides");
    } else if (layout.fileSize > end) {
        notes.push_back(std::to_string(layout.fileSize - end) +
                        " bytes after the last slide are not part of the show");
    }
    // The words "pack it with" in this note and the next are what runExtract searches for to tell
    // an option from a difference; rewording them would change its output.
    if (unknownNames)
        notes.push_back("it has effect names the player does not know: pack it with --allow-unknown-names");
    if (manifest["slides"].empty())
        notes.push_back("it has no slides: pack it with --allow-empty");
    return manifest;
}

// Reads the layout, makes the folder, checks for existing files, writes the media and then the
// manifest. Returns 2 for wrong arguments and 1 for a failure or a damaged show, and a damaged
// show still has its complete parts extracted.
int runExtract(const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    bool force = false;
    for (const std::string& argument : arguments) {
        if (argument == "--force") {
            // Anything else that starts with a dash, and an empty argument, is refused below and
            // not taken for a path.
            force = true;
        } else if (!argument.empty() && argument[0] != '-') {
            paths.push_back(argument);
        } else {
            std::fprintf(stderr, "vellumine-show extract: unexpected argument \"%s\"\n", argument.c_str());
            return 2;
        }
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: vellumine-show extract FILE.DAT DIR [--force]\n");
        return 2;
    }
    const std::string& showPath = paths[0];
    ShowLayout layout;
    std::string error;
    if (!readShowLayout(showPath, layout, error)) {
        std::fprintf(stderr, "vellumine-show extract: %s\n", error.c_str());
        return 1;
    }
    fs::path directory = paths[1];
    std::error_code made;
    fs::create_directories(directory, made);
    // A folder that already exists is no error for create_directories. The second test finds a
    // path that is something other than a folder, where made may hold no message to print.
    if (made || !fs::is_directory(directory, made)) {
        std::fprintf(stderr, "vellumine-show extract: cannot make the folder %s: %s\n", directory.string().c_str(),
                     made ? made.message().c_str() : "something else stands there");
        return 1;
    }

    // The pointers lead into layout, which has to stay unchanged until the last item is written.
    std::vector<const LayoutItem*> items;
    for (const auto* item : {&layout.logo, &layout.backgroundSound, &layout.music}) {
        if (complete(*item))
            items.push_back(&**item);
    }
    for (const LayoutSlide& slide : layout.slides) {
        // Goes by the single item, not by the whole slide: a complete picture is written even when
        // its sound is cut short and the manifest leaves the slide out.
        for (const auto* item : {&slide.media, &slide.sound}) {
            if (complete(*item))
                items.push_back(&**item);
        }
    }
    // All names are checked before the first file is written, and all that are taken are listed
    // together, so a refusal leaves the folder without a partial extract.
    if (!force) {
        std::vector<std::string> names;
        for (const LayoutItem* item : items)
            names.push_back(item->fileName);
        names.push_back(manifestName);
        std::string existing;
        for (const std::string& name : names) {
            std::error_code absent;
            // symlink_status does not follow links, so a link that leads nowhere also counts as
            // something that stands there.
            if (fs::exists(fs::symlink_status(directory / name, absent)))
                existing += (existing.empty() ? "" : ", ") + (directory / name).string();
        }
        if (!existing.empty()) {
            std::fprintf(
                stderr,
                "vellumine-show extract: already there: %s (--force replaces them); nothing was written\n",
                existing.c_str());
            return 1;
        }
    }

    Extractor extractor(showPath, directory, force ? ExistingEntry::replace : ExistingEntry::refuse);
    for (const LayoutItem* item : items) {
        // A failure ends the command here; the files published before it stay in the folder.
        if (!extractor.writeItem(*item, error)) {
            std::fprintf(stderr, "vellumine-show extract: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\t%d bytes\n", (directory / item->fileName).string().c_str(), item->size);
    }

    std::vector<std::string> notes;
    const ordered_json manifest = manifestOf(layout, directory, showPath, notes);
    std::string text;
    // dump throws when a string is not valid UTF-8, which the texts of a show need not be. The
    // second dump puts U+FFFD in place of the bad bytes, and the note makes the result count as
    // different.
    try {
        text = manifest.dump(2);
    } catch (const nlohmann::json::type_error&) {
        notes.push_back("a text of the show is not UTF-8; its bad bytes are written as U+FFFD");
        text = manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // The manifest comes last, so the media it names have been written by then.
    if (!extractor.writeText(manifestName, text + "\n", error)) {
        std::fprintf(stderr, "vellumine-show extract: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", (directory / manifestName).string().c_str());
    bool differs = false;
    for (const std::string& note : notes) {
        // Notes that name a packing option are hints and do not count as a difference; a show with
        // nothing but unknown effect names gets no warning at the end.
        const bool option = note.find("pack it with") != std::string::npos;
        differs |= !option;
        std::fprintf(stderr, "vellumine-show extract: %s%s\n", option ? "" : "note: ", note.c_str());
    }
    if (differs) {
        std::fprintf(stderr, "vellumine-show extract: packing %s again gives a different show file\n",
                     (directory / manifestName).string().c_str());
    }
    // The exit code tells of damage alone. Notes about differences leave it at 0.
    return layout.damage.empty() ? 0 : 1;
}

const char* const help =
    "Writes every medium of the show into DIR under a readable name (logo.jpg,\n"
    "background-sound.wav, music.mid, slide-01.jpg, slide-01-sound.wav, ...) and\n"
    "manifest.json beside them: `vellumine-show pack DIR/manifest.json -o X.DAT`\n"
    "then makes the same show file, byte for byte (extract says when a show holds\n"
    "what a manifest cannot carry). Files are only created where nothing stands.\n"
    "\n"
    "  --force    replace the files that are already there\n";

const CommandRegistration registration{"extract", "FILE.DAT DIR [--force]", help, runExtract};

}  // namespace
