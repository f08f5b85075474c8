// Shows from folders: the files taken, their order and the rotation of styles.
#include "folder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "captionformat.h"
#include "platform/linux/convert/convert.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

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
    // Without a layout (a photo may then fill the screen) the style holds
    // its slide still in the middle.
    bool stillWithoutLayout = false;
};

// Each in-transition once, so that neighbours in the rotation never share
// one. The paths mostly move sideways: a landscape photo on a landscape
// screen fills its height and has room only across. Each starts where its
// path has the longest way to go.
constexpr SlideStyle rotation[] = {
    {"Zoom In", "To Right", "Zoom Out", 4, 1.5, 5, 1.5, true},
    {"Left Horizontal Wipe In", "To Right", "Right Horizontal Wipe Out", 4, 1, 6, 1},
    {"Pixel In", "To Left", "Pixel Out", 6, 2, 5, 2, true},
    {"Centre Vertical Wipe In", "Diagonal Down Left To Right", "Centre Vertical Wipe Out", 1, 1, 6, 1},
    {"Horizontal Blind In", "To Left", "Horizontal Blind Out", 6, 1.5, 6, 1.5},
    {"Top Vertical Wipe In", "Bounce", "Bottom Vertical Wipe Out", 5, 1, 6, 1},
    {"Centre Horizontal Wipe In", "Diagonal Up Right To Left", "Centre Horizontal Wipe Out", 9, 1, 6, 1},
    {"Vertical Blind In", "Diagonal Down Right To Left", "Vertical Blind Out", 3, 1.5, 5, 1.5, true},
    {"Right Horizontal Wipe In", "To Left", "Left Horizontal Wipe Out", 6, 1, 6, 1},
    {"Cross Fade", "To Right", "Fade Out", 4, 1.5, 6, 1.5},
};
constexpr std::size_t rotationSize = std::size(rotation);

bool sameIn(const SlideStyle& a, const SlideStyle& b) {
    return std::string_view(a.in) == b.in;
}

std::string relativeTo(const fs::path& path, const fs::path& base) {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    const fs::path relative =
        absolute.lexically_relative(fs::absolute(base.empty() ? fs::path(".") : base).lexically_normal());
    // A file outside the manifest's folder keeps its whole path.
    const bool outside = relative.empty() || *relative.begin() == "..";
    return outside ? absolute.string() : relative.string();
}

// Whether text is valid UTF-8, as a JSON string must be.
bool isText(const std::string& text) {
    try {
        ordered_json(text).dump();
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

bool isExcluded(const fs::path& path, const std::vector<fs::path>& excluded) {
    for (const fs::path& other : excluded) {
        std::error_code different;
        if (fs::equivalent(path, other, different))
            return true;
    }
    return false;
}

// Whether name a sorts before name b: by name without regard to case, with
// runs of digits compared as numbers (2 before 10); ties by bytes.
bool namesInOrder(const std::string& a, const std::string& b) {
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            std::size_t aEnd = i, bEnd = j;
            while (aEnd < a.size() && digit(a[aEnd]))
                ++aEnd;
            while (bEnd < b.size() && digit(b[bEnd]))
                ++bEnd;
            while (i + 1 < aEnd && a[i] == '0')
                ++i;
            while (j + 1 < bEnd && b[j] == '0')
                ++j;
            if (aEnd - i != bEnd - j)
                return aEnd - i < bEnd - j;
            if (int order = a.compare(i, aEnd - i, b, j, bEnd - j); order != 0)
                return order < 0;
            i = aEnd, j = bEnd;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb)
            return ca < cb;
        ++i, ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b;
}

// Puts items in the order a 64-bit Mersenne twister seeded with seed gives,
// the same on every machine.
template <typename Item>
void shuffleWithSeed(std::vector<Item>& items, std::uint64_t seed) {
    // Fisher and Yates, with rejection so that every place is equally likely:
    // the standard's own shuffle and distributions differ between libraries.
    std::mt19937_64 generator(seed);
    for (std::size_t i = items.size(); i > 1; --i) {
        const std::uint64_t range = i;
        const std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;
        std::uint64_t draw = generator();
        while (draw >= limit)
            draw = generator();
        std::swap(items[i - 1], items[static_cast<std::size_t>(draw % range)]);
    }
}

// The style of slide index of count: the rotation in turn, no in-transition the
// same as the slide's before it, nor, for the last, as the first slide's (the
// show starts again after its last slide).
const SlideStyle& slideStyle(std::size_t index, std::size_t count) {
    const SlideStyle& style = rotation[index % rotationSize];
    if (count < 2 || index + 1 != count || !sameIn(style, rotation[0]))
        return style;
    // The last slide would meet the first with the same in-transition.
    const SlideStyle& before = rotation[(index - 1) % rotationSize];
    for (const SlideStyle& other : rotation) {
        if (!sameIn(other, rotation[0]) && !sameIn(other, before))
            return other;
    }
    return style;
}

// A photo's time for pairing: EXIF's when it gives one, else that of the
// photo before it by name (the first ones without: before every other), so
// that photos without a date keep their place by name among the others.
std::vector<std::string> timesForPairing(const std::vector<std::string>& names,
                                         const std::map<std::string, PictureFacts>& facts) {
    std::vector<std::string> times;
    std::string last;
    for (const std::string& name : names) {
        const auto found = facts.find(name);
        if (found != facts.end() && !found->second.taken.empty())
            last = found->second.taken;
        times.push_back(last);
    }
    return times;
}

bool isPortrait(const std::map<std::string, PictureFacts>& facts, const std::string& name) {
    const auto found = facts.find(name);
    return found != facts.end() && found->second.ok && found->second.height > found->second.width;
}

// The slides of the folder, each one file or two portraits: names in their
// order, with each pair (left in time first) where the first of its two
// stands. Two portraits pair when they are next to each other in time, no
// other photo or video between them; each photo is in one slide only.
std::vector<std::vector<std::string>> slidesOf(const std::vector<std::string>& names,
                                               const std::map<std::string, PictureFacts>& facts, bool pair) {
    std::vector<std::vector<std::string>> slides;
    if (!pair) {
        for (const std::string& name : names)
            slides.push_back({name});
        return slides;
    }
    const std::vector<std::string> times = timesForPairing(names, facts);
    std::vector<std::size_t> inTime(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        inTime[i] = i;
    std::stable_sort(inTime.begin(), inTime.end(),
                     [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    std::vector<std::ptrdiff_t> partner(names.size(), -1);
    std::vector<std::size_t> rank(names.size());
    for (std::size_t k = 0; k < inTime.size(); ++k)
        rank[inTime[k]] = k;
    for (std::size_t k = 0; k + 1 < inTime.size(); ++k) {
        const std::size_t a = inTime[k], b = inTime[k + 1];
        if (isPortrait(facts, names[a]) && isPortrait(facts, names[b])) {
            partner[a] = static_cast<std::ptrdiff_t>(b);
            partner[b] = static_cast<std::ptrdiff_t>(a);
            ++k;
        }
    }
    std::vector<bool> placed(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (placed[i])
            continue;
        placed[i] = true;
        if (partner[i] < 0) {
            slides.push_back({names[i]});
            continue;
        }
        const auto other = static_cast<std::size_t>(partner[i]);
        placed[other] = true;
        slides.push_back(rank[other] < rank[i] ? std::vector<std::string>{names[other], names[i]}
                                               : std::vector<std::string>{names[i], names[other]});
    }
    return slides;
}

}  // namespace

std::string linuxOnlyFolderOption(const std::string& argument) {
#ifdef _WIN32
    if (argument == "--pair-portraits" || argument == "--caption")
        return argument +
               " is for vellumine-show on Linux, which lays portraits out in pairs and draws captions; this "
               "Windows tool does not";
    if (argument == "--screen" || argument == "--room" || argument == "--max-upscale" || argument == "--fill")
        return argument +
               " is for vellumine-show on Linux, which lays photos out for a screen; this Windows tool packs "
               "them as they are";
#else
    (void)argument;
#endif
    return {};
}

bool takeFolderOption(const std::vector<std::string>& arguments, std::size_t& i, FolderOptions& options,
                      std::string& problem) {
    const std::string& option = arguments[i];
    if (option == "--shuffle") {
        options.shuffle = true;
        return true;
    }
    if (option == "--mute-videos") {
        options.muteVideos = true;
        return true;
    }
#ifndef _WIN32
    if (option == "--pair-portraits") {
        options.pairPortraits = true;
        return true;
    }
    if (option == "--caption") {
        if (i + 1 == arguments.size()) {
            problem = option + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (const std::string wrong = captionFormatProblem(value); !wrong.empty()) {
            problem = "--caption \"" + value + "\": " + wrong;
            return false;
        }
        options.caption = value;
        return true;
    }
    if (option == "--fill") {
        if (i + 1 == arguments.size()) {
            problem = option + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        if (value != "black" && value != "blur") {
            problem = "--fill takes black or blur, not \"" + value + "\"";
            return false;
        }
        options.blurFill = value == "blur";
        return true;
    }
    if (option == "--screen" || option == "--room" || option == "--max-upscale") {
        if (i + 1 == arguments.size()) {
            problem = option + " needs a value";
            return false;
        }
        const std::string& value = arguments[++i];
        char x = 0, rest = 0;
        int width = 0, height = 0;
        double number = 0;
        if (option == "--screen") {
            if (std::sscanf(value.c_str(), "%d%c%d%c", &width, &x, &height, &rest) != 3 || (x != 'x' && x != 'X') ||
                width < 16 || height < 16 || width > 16384 || height > 16384) {
                problem = "--screen takes WIDTHxHEIGHT from 16x16 to 16384x16384, e.g. 1920x1080, not \"" + value + "\"";
                return false;
            }
            options.screenWidth = width;
            options.screenHeight = height;
        } else if (option == "--room") {
            const int read = std::sscanf(value.c_str(), "%lf%c%c", &number, &x, &rest);
            if (!(read == 1 || (read == 2 && x == '%')) || !(number >= 1 && number <= 50)) {
                problem = "--room takes a share of the screen's width from 1% to 50%, e.g. 12%, not \"" + value + "\"";
                return false;
            }
            options.room = number / 100;
        } else {
            if (std::sscanf(value.c_str(), "%lf%c", &number, &rest) != 1 || !(number >= 1 && number <= 8)) {
                problem = "--max-upscale takes a factor from 1 to 8, e.g. 1.25, not \"" + value + "\"";
                return false;
            }
            options.maxUpscale = number;
        }
        return true;
    }
#endif
    std::string* path = option == "--music"   ? &options.music
                        : option == "--sound" ? &options.sound
                        : option == "--logo"  ? &options.logo
                                              : nullptr;
    std::optional<std::string>* text = option == "--creator"     ? &options.creator
                                       : option == "--copyright" ? &options.copyright
                                                                 : nullptr;
    if (!path && !text && option != "--seed")
        return false;
    if (i + 1 == arguments.size()) {
        problem = option + " needs a value";
        return false;
    }
    const std::string& value = arguments[++i];
    if (path) {
        *path = value;
    } else if (text) {
        *text = value;
    } else {
        std::size_t end = 0;
        try {
            options.seed = std::stoull(value, &end, 10);
        } catch (const std::exception&) {
            end = 0;
        }
        if (end == 0 || end != value.size() || !std::isdigit(static_cast<unsigned char>(value[0]))) {
            problem = "--seed takes a whole number from 0 to 18446744073709551615, not \"" + value + "\"";
            return false;
        }
        options.shuffle = true;
    }
    return true;
}

bool folderManifest(const FolderOptions& options, const fs::path& base, const std::vector<fs::path>& excluded,
                    ordered_json& manifest, std::vector<std::string>& notes, std::string& error,
                    const std::function<MediumFacts(const fs::path&)>& tell, std::vector<std::string>* unreadable) {
    std::vector<fs::path> taken;
    for (const std::string* medium : {&options.music, &options.sound, &options.logo}) {
        if (!medium->empty())
            taken.emplace_back(*medium);
    }
    taken.insert(taken.end(), excluded.begin(), excluded.end());

    std::error_code listError;
    fs::directory_iterator entries(options.folder, listError);
    if (listError) {
        error = "cannot read the folder " + options.folder.string() + ": " + listError.message();
        return false;
    }
    std::vector<std::string> names;
    std::vector<std::string> soundNames, musicNames;  // the folder's sounds and MIDI files
    std::map<std::string, double> videoSeconds;  // by name; 0 when not known
    for (; entries != fs::directory_iterator(); entries.increment(listError)) {
        const fs::path path = entries->path();
        const std::string name = path.filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        std::error_code statusError;
        if (fs::is_directory(path, statusError)) {
            notes.push_back("left out " + path.string() +
                            ": a folder (only the folder's own files are taken)");
            continue;
        }
        if (!fs::is_regular_file(path, statusError)) {
            notes.push_back("left out " + path.string() + ": not a regular file");
            continue;
        }
        if (isExcluded(path, taken))
            continue;
        if (options.textNamesOnly && !isText(name)) {
            notes.push_back("left out " + path.string() +
                            ": its name is not valid UTF-8, which a manifest cannot hold (rename it, or pack "
                            "the folder at once)");
            continue;
        }
        // An unreadable file is said to be one, not taken for what it is not.
        if (std::FILE* file = std::fopen(path.string().c_str(), "rb")) {
            std::fclose(file);
        } else {
            const std::string note = "left out " + path.string() + ": cannot be read: " + std::strerror(errno);
            notes.push_back(note);
            if (unreadable)
                unreadable->push_back(note);
            continue;
        }
        // Told as pack tells it, so that every picture or video pack takes is a slide.
        const MediumFacts facts = tell ? tell(path) : tellMedium(path.string());
        if (facts.content == MediumContent::sound || facts.content == MediumContent::midi) {
            (facts.content == MediumContent::sound ? soundNames : musicNames).push_back(name);
            continue;
        }
        if (facts.content != MediumContent::picture && facts.content != MediumContent::video) {
            notes.push_back("left out " + path.string() + ": not a picture or a video");
            continue;
        }
        if (!facts.refusal.empty()) {
            notes.push_back("left out " + path.string() + ": it " + facts.refusal);
            if (unreadable)
                unreadable->push_back(notes.back());
            continue;
        }
        if (facts.content == MediumContent::video)
            videoSeconds[name] = std::round(facts.videoSeconds * 1000) / 1000;
        names.push_back(name);
    }
    if (listError) {
        error = "cannot read the folder " + options.folder.string() + ": " + listError.message();
        return false;
    }
    std::sort(names.begin(), names.end(), namesInOrder);
    // The show has one background sound and one music: the first of the
    // folder's by name, unless the command line gives it; the others are left out.
    std::string folderSound, folderMusic;
    auto chooseFirst = [&](std::vector<std::string>& found, const std::string& given, std::string& chosen,
                           const char* what, const char* option) {
        std::sort(found.begin(), found.end(), namesInOrder);
        for (const std::string& name : found) {
            const std::string path = (options.folder / name).string();
            if (!given.empty()) {
                notes.push_back("left out " + path + ": " + what + ", and " + option + " gives it");
            } else if (chosen.empty()) {
                chosen = path;
                notes.push_back(path + " is the " + what + " (the folder's first by name; " + option +
                                " chooses another)");
            } else {
                notes.push_back("left out " + path + ": the show has one " + what + ", " + chosen);
            }
        }
    };
    chooseFirst(soundNames, options.sound, folderSound, "background sound", "--sound");
    chooseFirst(musicNames, options.music, folderMusic, "music", "--music");
    std::uint64_t shuffleSeed = 0;
    if (options.shuffle) {
        shuffleSeed = options.seed ? *options.seed
                                   : (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                         std::random_device{}();
        if (!options.seed)
            notes.push_back("shuffled with --seed " + std::to_string(shuffleSeed));
    }

    manifest = ordered_json::object();
    if (options.creator)
        manifest["creator"] = *options.creator;
    if (options.copyright)
        manifest["copyright"] = *options.copyright;
    if (!options.logo.empty())
        manifest["logo"] = relativeTo(options.logo, base);
    if (!options.sound.empty() || !folderSound.empty())
        manifest["backgroundSound"] = relativeTo(options.sound.empty() ? folderSound : options.sound, base);
    if (!options.music.empty() || !folderMusic.empty())
        manifest["music"] = relativeTo(options.music.empty() ? folderMusic : options.music, base);
    manifest["smoothScaling"] = true;
    if (options.layOut) {
        manifest["layout"] = {
            {"screen", std::to_string(options.screenWidth) + "x" + std::to_string(options.screenHeight)},
            {"room", options.room},
            {"maxUpscale", options.maxUpscale},
            {"fill", options.blurFill ? "blur" : "black"}};
    }
    // What each photo says of itself, for pairs and captions.
    std::map<std::string, PictureFacts> facts;
    if (options.pairPortraits || !options.caption.empty()) {
        for (const std::string& name : names) {
            if (!videoSeconds.count(name))
                facts[name] = describePicture((options.folder / name).string());
        }
    }
    std::vector<std::vector<std::string>> units = slidesOf(names, facts, options.pairPortraits);
    if (options.shuffle)
        shuffleWithSeed(units, shuffleSeed);
    auto captionFacts = [&](const std::string& name) {
        const auto found = facts.find(name);
        return found == facts.end()
                   ? CaptionFacts{}
                   : CaptionFacts{found->second.taken, found->second.place, found->second.title};
    };

    ordered_json slides = ordered_json::array();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const fs::path path = options.folder / units[i][0];
        const SlideStyle& style = slideStyle(i, units.size());
        ordered_json media = relativeTo(path, base);
        if (units[i].size() == 2)
            media =
                ordered_json::array({relativeTo(path, base), relativeTo(options.folder / units[i][1], base)});
        ordered_json slide = {{"media", media},
                              {"in", style.in},
                              {"motion", style.motion},
                              {"out", style.out},
                              {"inSeconds", style.inSeconds},
                              {"holdSeconds", style.holdSeconds},
                              {"outSeconds", style.outSeconds},
                              {"placement", style.placement}};
        if (!options.layOut && style.stillWithoutLayout) {
            slide["motion"] = "None";
            slide["placement"] = 5;
        }
        if (!options.caption.empty() && !videoSeconds.count(units[i][0])) {
            const CaptionFacts told = units[i].size() == 2
                                          ? pairFacts(captionFacts(units[i][0]), captionFacts(units[i][1]))
                                          : captionFacts(units[i][0]);
            const std::string caption = expandCaption(options.caption, told);
            if (!caption.empty())
                slide["caption"] = caption;
        }
        // A moving video is hard to watch; it stays in the middle for as long as it plays.
        if (const auto video = videoSeconds.find(units[i][0]); video != videoSeconds.end()) {
            slide["motion"] = "None";
            slide["placement"] = 5;
            if (video->second > 0)
                slide["holdSeconds"] = video->second;
            // No sound, said so: otherwise pack gives the slide the video's sound track.
            if (options.muteVideos)
                slide["sound"] = nullptr;
        }
        slides.push_back(std::move(slide));
    }
    manifest["slides"] = std::move(slides);
    return true;
}
