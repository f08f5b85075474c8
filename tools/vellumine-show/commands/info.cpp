// vellumine-show info: every field of a show file's header and slides and the
// offset of every item, as a table or as JSON; with a screen size, which
// slides' motion paths have no room to move on that screen.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "commands.h"
#include "names.h"
#include "platform/linux/host/toolpictures.h"
#include "platform/winapi.h"
#include "playback/drawing.h"
#include "playback/effects.h"
#include "show/effectnames.h"
#include "playback/sequencer.h"
#include "playback/state.h"
#include "playback/surface.h"
#include "showlayout.h"
#include "slidemedia.h"

using nlohmann::json;

namespace {

// Reads a show file's layout and prints it as a table or as JSON, after working out on request how
// the slides stand on a screen of a given size. runInfo first turns away files that begin as a
// known medium, then reads the layout and checks the header's two texts. With a screen size it
// fills a vector of optional fits, indexed like the slides, which both printers take beside the
// layout. The motion test drives the player's own code through the global playbackState, which it
// saves and restores. The exit status is 2 for wrong arguments and 1 for a file or medium that
// cannot be read.
const char* placementText(std::int32_t placement) {
    const char* name = placementName(placement);
    return name ? name : "centre (not a placement code)";
}

// A slide as it stands on a full screen of a given size: its size there and,
// when its motion path has no room to move it, why.
struct ScreenFit {
    // Width and height stay 0 when the medium could not be opened, so error has to be tested
    // before they are used.
    int width = 0;
    int height = 0;
    std::string cannotMove;  // why the slide stands still; empty when its path moves it
    // When this is set, cannotMove is empty as well: an empty cannotMove means a moving slide only
    // together with an empty error.
    std::string error;       // the medium could not be opened
};

// How far the slide travels inside the screen during its hold phase, by the
// player's own placement and motion code run on a state of its own. A
// bouncing slide without room shakes by a step outside it; that counts as none.
int motionTravel(const SlideRecord& record, std::int32_t placement, int motionCode, int slideWidth,
                 int slideHeight, int screenWidth, int screenHeight) {
    // The hold is cut into steps of 50 ms: a hold of 5000 ms gives 100 calls of the path, with
    // progress 0.01, 0.02 and so on up to 1.
    constexpr int tickMs = 50;
    // The cap is reached at 100 s of hold (2000 x 50 ms). A longer hold still runs from 0 to 1,
    // only in coarser steps.
    constexpr int mostTicks = 2000;  // straight paths are sampled, the stepping ones move within a few ticks
    const MotionEntry* path = motionPath(motionCode);
    const std::int32_t holdMs = phaseLengthMs(record.holdSeconds);
    // Leaves before the shared state is touched. A hold of 1 to 49 ms passes this test but gives 0
    // ticks, so the loop below does not run and the travel is 0 as well.
    if (!path || holdMs <= 0)
        return 0;
    // The placement and motion code works on the one global state, so the caller's state is set
    // aside here. A return added between this line and the restoring one would leave the trial
    // values in it.
    const PlaybackState saved = playbackState;
    // A copy, because the placement is replaced for the trial while the record is const. The state
    // points at this local until it is restored, so the pointer must not outlive the function.
    SlideRecord slide = record;
    slide.placement = placement;
    PlaybackState& s = playbackState;
    // Starts from default values, so that nothing left from an earlier slide or trial can
    // influence this one.
    s = PlaybackState{};
    s.currentSlide = &slide;
    s.areaWidth = screenWidth;
    s.areaHeight = screenHeight;
    s.slideWidth = slideWidth;
    s.slideHeight = slideHeight;
    s.motion = motionCode;
    // The reset above cleared the state, so the bouncing motion is given its starting steps here.
    s.bounceDX = 2;
    s.bounceDY = 2;
    // Needs the slide, its placement and both sizes in the state; the start position it leaves in
    // posX and posY is the first sample below.
    placeSlide();
    // Negative when the slide is larger than the screen: 1920 - 1280 leaves 640, 1920 - 2400 gives
    // -480.
    const int roomX = screenWidth - slideWidth, roomY = screenHeight - slideHeight;
    // Positions are cut to the range in which the slide stays inside the screen or, if larger,
    // keeps covering it: 0 to 640 for a room of 640, -480 to 0 for a room of -480. With a room of
    // 0 both bounds are 0, so a shake of some pixels is no travel. The min and max also keep the
    // bounds in the order std::clamp requires.
    auto insideX = [&](int x) { return std::clamp(x, std::min(0, roomX), std::max(0, roomX)); };
    auto insideY = [&](int y) { return std::clamp(y, std::min(0, roomY), std::max(0, roomY)); };
    int minX = insideX(s.posX), maxX = minX, minY = insideY(s.posY), maxY = minY;
    const int ticks = std::min(holdMs / tickMs, mostTicks);
    for (int tick = 1; tick <= ticks; ++tick) {
        // The cast keeps the division from being done in integers, which would give 0 until the
        // last tick. The last tick passes exactly 1, the end of the path.
        path->move(static_cast<double>(tick) / ticks);
        // Extremes are kept rather than the last position, so a path that returns to its start
        // still counts as moving.
        minX = std::min(minX, insideX(s.posX)), maxX = std::max(maxX, insideX(s.posX));
        minY = std::min(minY, insideY(s.posY)), maxY = std::max(maxY, insideY(s.posY));
    }
    playbackState = saved;
    // The wider of the two axes decides, so a path along one axis is enough: 640 pixels across and
    // 0 down give 640.
    return std::max(maxX - minX, maxY - minY);
}

// Opens the medium for its real size, scales that to the screen, then asks motionTravel once with
// the slide's own placement and, if nothing moved, again from the middle. The second answer tells
// a bad starting place from a lack of room. The slide's media item must be present, since it is
// dereferenced without a test.
ScreenFit fitOnScreen(const std::string& showPath, const LayoutSlide& slide, int screenWidth,
                      int screenHeight) {
    ScreenFit fit;
    const SlideRecord& r = slide.record;
    SlideMedium opened;
    if (!opened.open(showPath, *slide.media, r.kind, fit.error))
        return fit;
    // A full-screen window: the display scale of the screen against itself,
    // which is 1 (shell/saver.cpp's displayScaleFor of equal sizes).
    const double scale = 1.0;
    // Only pictures are reduced; a video keeps its own size and may be larger than the screen. A
    // picture of 2160x2160 on 1920x1080 gets the factor 0.5 and becomes 1080x1080, which leaves
    // 840 pixels of room across and none down.
    const double reduce = r.kind == slideKindPicture
                              ? fitFactor(opened.width(), opened.height(), screenWidth, screenHeight)
                              : 1.0;
    fit.width = truncToInt(reduce * scale * opened.width());
    fit.height = truncToInt(reduce * scale * opened.height());

    const int code = effectCode(r.motionName, EffectList::motion);
    // Code 0 stands for a name the effect list does not know. It is handled like \"None\" here,
    // before any trial run.
    if (code == 0 || code == effectCode("None", EffectList::motion)) {
        fit.cannotMove = "it stands still: its motion is \"" + std::string(r.motionName) + "\"";
        return fit;
    }
    // Only the placement differs between the trials; the record, motion and sizes are the same in
    // both.
    auto travel = [&](std::int32_t placement) {
        return motionTravel(r, placement, code, fit.width, fit.height, screenWidth, screenHeight);
    };
    // cannotMove stays empty on this return, which is what the printers read as a moving slide.
    if (travel(r.placement) > 0)
        return fit;
    // From the middle the path has room if the screen has any along it.
    const bool placed = travel(5) > 0;
    const bool fillsWidth = fit.width >= screenWidth;
    const bool fillsHeight = fit.height >= screenHeight;
    const std::string medium = r.kind == slideKindPicture ? "the picture" : "the video";
    // The placement is looked at first, because a path that works from the middle shows that there
    // is room. For example, a 1280x720 slide on 1920x1080 that already starts at the left edge has
    // no way left to go left, though the screen has 640 pixels to spare.
    std::string why = placed ? std::string("its placement (") + placementText(r.placement) +
                                   ") starts it where the path ends"
                      : fillsWidth && fillsHeight ? medium + " fills the screen"
                      : fillsWidth                ? medium + " fills the screen's width"
                                                  : medium + " fills the screen's height";
    fit.cannotMove = "motion \"" + std::string(r.motionName) + "\" cannot move it: " + why;
    return fit;
}

// An absent item becomes a JSON null, so its key is still present and a reader of the output need
// not test for it.
json itemJson(const std::optional<LayoutItem>& item) {
    if (!item)
        return nullptr;
    return {{"offset", item->offset},
            {"size", item->size},
            {"complete", item->complete},
            {"name", item->fileName},
            {"readBySaver", item->readBySaver}};
}

// The name is given as it stands in the record, even if unknown, and the code is then 0.
// classicPlaysAs is added only for effects that classic playback does not draw, so its absence
// carries meaning.
json effectJson(const char* name, EffectList list) {
    json effect{{"name", name}, {"code", effectCode(name, list)}};
    if (drawnOnlyWhenSmooth(name))
        effect["classicPlaysAs"] = "None";
    return effect;
}

// fits must be as long as layout.slides, as it is indexed without a check.
json layoutJson(const ShowLayout& layout, const std::vector<std::optional<ScreenFit>>& fits) {
    const ShowHeader& h = layout.header;
    // Made an array from the start, so that a show without slides prints as [] and not as null.
    json slides = json::array();
    for (std::size_t i = 0; i < layout.slides.size(); ++i) {
        const LayoutSlide& slide = layout.slides[i];
        const SlideRecord& r = slide.record;
        slides.push_back({{"recordOffset", slide.recordOffset},
                          {"kind", r.kind},
                          {"kindName", kindName(r.kind)},
                          {"mediaSize", r.mediaSize},
                          {"media", itemJson(slide.media)},
                          {"soundSize", r.soundSize},
                          {"sound", itemJson(slide.sound)},
                          {"inEffect", effectJson(r.inEffectName, EffectList::in)},
                          {"inSeconds", r.inSeconds},
                          {"motion", effectJson(r.motionName, EffectList::motion)},
                          {"holdSeconds", r.holdSeconds},
                          {"outEffect", effectJson(r.outEffectName, EffectList::out)},
                          {"outSeconds", r.outSeconds},
                          {"placement", r.placement}});
        // The key onScreen is left out altogether when no fit was worked out: no screen was given,
        // or the slide's medium is absent, cut short or not read by the saver.
        if (fits[i]) {
            const ScreenFit& fit = *fits[i];
            // back() is the object pushed just above. It receives either the error alone or the
            // size with the verdict, so a size of 0x0 from a failed opening is not passed off as a
            // result.
            slides.back()["onScreen"] =
                fit.error.empty()
                    ? json{{"width", fit.width},
                           {"height", fit.height},
                           {"moves", fit.cannotMove.empty()},
                           {"cannotMove", fit.cannotMove.empty() ? json(nullptr) : json(fit.cannotMove)}}
                    : json{{"error", fit.error}};
        }
    }
    return {{"fileSize", layout.fileSize},
            {"header",
             {{"offset", 0},
              {"size", showHeaderSize},
              {"creatorText", h.creatorText},
              {"copyrightText", h.copyrightText},
              {"slideCount", h.slideCount},
              {"logoKind", h.logoKind},
              {"logoSize", h.logoSize},
              {"backgroundSoundSize", h.backgroundSoundSize},
              {"musicSize", h.musicSize},
              {"smoothScaling", h.smoothScaling}}},
            {"logo", itemJson(layout.logo)},
            {"backgroundSound", itemJson(layout.backgroundSound)},
            {"music", itemJson(layout.music)},
            {"slides", slides},
            {"damage", layout.damage.empty() ? json(nullptr) : json(layout.damage)}};
}

// The size comes from the header or slide record, the offset from the item found in the file. They
// are separate arguments because a size can be printed even where there is no item.
void printItem(const char* label, std::int32_t size, const std::optional<LayoutItem>& item) {
    if (!item) {
        std::printf("  %-20s %d (none)\n", label, size);
        return;
    }
    // The two remarks are independent and can both appear. The offset is cast because %llu demands
    // exactly that type.
    std::printf("  %-20s %d bytes at offset %llu%s%s\n", label, size,
                static_cast<unsigned long long>(item->offset), item->complete ? "" : " (cut short)",
                item->readBySaver ? "" : " (skipped: unknown kind)");
}

void printEffect(const char* label, const char* name, EffectList list, double seconds, const char* phase) {
    int code = effectCode(name, list);
    // The temporary string that holds the code lives until the whole printf call has ended, so its
    // c_str() is valid there. It must not be moved into a pointer variable before the call.
    std::printf("  %-20s \"%s\" (%s%s), %s %g s\n", label, name,
                code ? ("code " + std::to_string(code)).c_str() : "unknown",
                drawnOnlyWhenSmooth(name) ? "; smooth playback only, classic plays it as None" : "", phase, seconds);
}

// Values line up in one column: two spaces, a label padded to 20 and a space make 23 characters,
// as do the padded first words of the unindented lines. As in layoutJson, fits is indexed in step
// with the slides.
void printTable(const ShowLayout& layout, const std::vector<std::optional<ScreenFit>>& fits) {
    const ShowHeader& h = layout.header;
    std::printf("file size              %llu bytes\n", static_cast<unsigned long long>(layout.fileSize));
    std::printf("header                 %zu bytes at offset 0\n", showHeaderSize);
    std::printf("  %-20s \"%s\"\n", "creator", h.creatorText);
    std::printf("  %-20s \"%s\"\n", "copyright", h.copyrightText);
    std::printf("  %-20s %d\n", "slide count", h.slideCount);
    std::printf("  %-20s %d\n", "logo kind", h.logoKind);
    printItem("logo", h.logoSize, layout.logo);
    printItem("background sound", h.backgroundSoundSize, layout.backgroundSound);
    printItem("music", h.musicSize, layout.music);
    std::printf("  %-20s %d\n", "smooth scaling", h.smoothScaling);
    for (std::size_t i = 0; i < layout.slides.size(); ++i) {
        const LayoutSlide& slide = layout.slides[i];
        const SlideRecord& r = slide.record;
        // Slides are numbered from 1 here and in the error messages, while their place in the JSON
        // array counts from 0.
        std::printf("slide %-16zu %zu bytes at offset %llu\n", i + 1, slideRecordSize,
                    static_cast<unsigned long long>(slide.recordOffset));
        std::printf("  %-20s %d (%s)\n", "kind", r.kind, kindName(r.kind));
        printItem("media", r.mediaSize, slide.media);
        printItem("sound", r.soundSize, slide.sound);
        printEffect("in", r.inEffectName, EffectList::in, r.inSeconds, "in phase");
        printEffect("motion", r.motionName, EffectList::motion, r.holdSeconds, "hold phase");
        printEffect("out", r.outEffectName, EffectList::out, r.outSeconds, "out phase");
        std::printf("  %-20s %d (%s)\n", "placement", r.placement, placementText(r.placement));
        // The error comes first, since the size means nothing when the medium could not be opened.
        // Without a fit neither branch prints a line.
        if (fits[i] && !fits[i]->error.empty()) {
            std::printf("  %-20s unknown: %s\n", "on screen", fits[i]->error.c_str());
        } else if (fits[i]) {
            std::printf("  %-20s %dx%d\n", "on screen", fits[i]->width, fits[i]->height);
            if (!fits[i]->cannotMove.empty())
                std::printf("  %-20s %s\n", "note", fits[i]->cannotMove.c_str());
        }
    }
    if (!layout.damage.empty())
        std::printf("damaged: %s; the screen saver stops reading there\n", layout.damage.c_str());
}

// What a file that begins as a medium does is, from its first bytes; null
// when it could be a show. A show's first 260 bytes are not read by the
// player and pack writes them as zeros, so no show of ours begins this way.
const char* mediumBeginning(const std::string& path) {
    // Twelve bytes reach as far as the furthest test below, four bytes at offset 8.
    unsigned char head[12] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // A file that cannot be opened gives a count of 0, so nothing matches and null is returned;
    // the layout's reader is then the one to report it.
    const std::size_t count = static_cast<std::size_t>(in.gcount());
    // Compares only within the bytes really read: a file of three bytes can still match at offset
    // 0 but has nothing to match at offset 8.
    auto starts = [&](std::size_t at, const char* bytes) {
        const std::size_t size = std::strlen(bytes);
        return count >= at + size && !std::memcmp(head + at, bytes, size);
    };
    if (starts(0, "\xFF\xD8\xFF"))
        return "a JPEG picture";
    // In a RIFF file bytes 4 to 7 hold a length that differs from file to file, so the form is
    // told by the four letters after it.
    if (starts(0, "RIFF") && starts(8, "AVI "))
        return "an AVI video";
    if (starts(0, "RIFF") && starts(8, "WAVE"))
        return "a WAV sound";
    if (starts(0, "RIFF") && starts(8, "WEBP"))
        return "a WebP picture";
    if (starts(0, "MThd"))
        return "a MIDI file";
    if (starts(0, "\x89PNG"))
        return "a PNG picture";
    if (starts(0, "GIF8"))
        return "a GIF picture";
    if (starts(0, "II*") || starts(0, "MM\x00*"))
        return "a TIFF picture";
    // The first four bytes are the length of the box and vary, hence the test at offset 4.
    if (starts(4, "ftyp"))
        return "an MP4, MOV, HEIC or AVIF file";
    if (starts(0, "\x1A\x45\xDF\xA3"))
        return "a Matroska or WebM video";
    if (starts(0, "OggS"))
        return "an Ogg file";
    if (starts(0, "fLaC"))
        return "a FLAC sound";
    // Without an ID3 tag an MP3 begins with a frame, whose first 11 bits are set. FF FB passes, as
    // FB & E0 is E0; FF D8 does not, as D8 & E0 is C0.
    if (starts(0, "ID3") || (count >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))
        return "an MP3 sound";
    return nullptr;
}

// Why a file's header cannot be a show's: a text that does not end inside its
// field, which no maker writes. Empty when it can be one.
std::string notAShowHeader(const std::string& path) {
    char header[772] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(header, sizeof header);
    if (in.gcount() != sizeof header)
        return "";  // too short: the layout's reader says so
    // A zero anywhere in the field will do, even as its first byte, so an empty text is accepted.
    if (!std::memchr(header + 260, 0, 256))
        return "its creator text does not end inside its field";
    if (!std::memchr(header + 516, 0, 256))
        return "its copyright text does not end inside its field";
    return "";
}

bool parseScreen(const std::string& text, int& width, int& height) {
    char x = 0, rest = 0;
    // The second %c is there to catch anything after the height: \"1920x1080\" converts 3 values,
    // \"1920x1080p\" 4 and \"1920x\" 2, so only the first is accepted. \"1920*1080\" also converts
    // 3 but fails on the separator. width and height may have been written even when the answer is
    // false.
    return std::sscanf(text.c_str(), "%d%c%d%c", &width, &x, &height, &rest) == 3 && (x == 'x' || x == 'X') &&
           width > 0 && height > 0 && width <= 65536 && height <= 65536;
}

int runInfo(const std::vector<std::string>& arguments) {
    bool asJson = false;
    std::string path;
    int screenWidth = 0, screenHeight = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--json") {
            asJson = true;
        } else if (argument == "--screen") {
            // The test for the last argument must come first, as ++i would otherwise step past the
            // end. The increment also uses up the value, so the loop does not take it for a path.
            if (i + 1 == arguments.size() || !parseScreen(arguments[++i], screenWidth, screenHeight)) {
                std::fprintf(stderr, "vellumine-show info: --screen takes WxH, e.g. --screen 1920x1080\n");
                return 2;
            }
        } else if (path.empty() && argument.rfind("-", 0) != 0) {
            path = argument;
        } else {
            std::fprintf(stderr, "vellumine-show info: unexpected argument \"%s\"\n", argument.c_str());
            return 2;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: vellumine-show info [--json] [--screen WxH] FILE.DAT\n");
        return 2;
    }
    // Asked before the layout is read, so that the user hears which kind of file it is and not
    // what is wrong with it as a show.
    if (const char* medium = mediumBeginning(path)) {
        std::fprintf(stderr, "vellumine-show info: %s is %s, not a show file\n", path.c_str(), medium);
        return 1;
    }
    ShowLayout layout;
    std::string error;
    if (!readShowLayout(path, layout, error)) {
        std::fprintf(stderr, "vellumine-show info: %s\n", error.c_str());
        return 1;
    }
    if (const std::string why = notAShowHeader(path); !why.empty()) {
        std::fprintf(stderr, "vellumine-show info: %s is not a show file: %s\n", path.c_str(), why.c_str());
        return 1;
    }
    // One empty entry per slide; without --screen they stay empty and the printers leave out what
    // concerns the screen.
    std::vector<std::optional<ScreenFit>> fits(layout.slides.size());
    int status = 0;
    // parseScreen accepts only positive sizes, so a width above 0 means that --screen was given.
    if (screenWidth > 0) {
        // The decoder's message boxes become lines on standard error.
        messageBoxesToStandardError();
        for (std::size_t i = 0; i < layout.slides.size(); ++i) {
            const LayoutSlide& slide = layout.slides[i];
            // The order matters, as the later tests dereference the item. A skipped slide keeps
            // its empty fit and does not change the exit status.
            if (!slide.media || !slide.media->complete || !slide.media->readBySaver)
                continue;
            fits[i] = fitOnScreen(path, slide, screenWidth, screenHeight);
            // A medium that does not open does not end the loop: the other slides are still
            // measured and the whole layout printed, with the failure kept in the exit status.
            if (!fits[i]->error.empty()) {
                std::fprintf(stderr, "vellumine-show info: slide %zu: %s\n", i + 1, fits[i]->error.c_str());
                status = 1;
            }
        }
    }
    if (asJson) {
        // Texts in a show file need not be UTF-8, and dump throws on such bytes by default; the
        // replace handler writes the Unicode replacement character for them.
        std::printf("%s\n",
                    layoutJson(layout, fits).dump(2, ' ', false, json::error_handler_t::replace).c_str());
    } else {
        printTable(layout, fits);
    }
    return status;
}

const char* const help =
    "Prints every field of the show file's header and slides and where each item\n"
    "stands in the file (the offset of every record and medium).\n"
    "\n"
    "  --json          the same as JSON\n"
    "  --screen WxH    also the size each slide's picture or video has on a full\n"
    "                  screen of W x H pixels (pictures are reduced to fit, never\n"
    "                  enlarged), and a note for each slide that stands still there:\n"
    "                  its motion is \"None\", or its path has no room to move it\n";

// help is a constant pointer to a literal, so it is ready when this object is built at program
// start.
const CommandRegistration registration{"info", "[--json] [--screen WxH] FILE.DAT", help, runInfo};

}  // namespace
