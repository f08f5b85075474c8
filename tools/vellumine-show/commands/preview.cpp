// vellumine-show preview: a contact sheet of a show, one thumbnail per slide
// drawn from its medium by the player's own decoder and video reader, with the
// slide's effect names and phase lengths beneath it, written as a PNG picture.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmapfont.h"
#include "commands.h"
#include "names.h"
#include "platform/linux/host/toolfiles.h"
#include "platform/linux/host/toolpictures.h"
#include "showlayout.h"
#include "slidemedia.h"

namespace {

constexpr int thumbWidth = 240;
constexpr int thumbHeight = 180;
// A cell comes to 256 pixels across: the thumbnail's 240 and 8 of padding on each side.
// Neighbouring thumbnails therefore stand 16 pixels apart, while the sheet's outer margin is 8.
constexpr int padding = 8;
// One heading line and the three phases that drawCell writes. Another label line there needs a
// higher count here, or its text runs out of the cell.
constexpr int labelLines = 4;
constexpr int cellWidth = thumbWidth + 2 * padding;
constexpr int cellHeight = padding + thumbHeight + 4 + labelLines * glyphHeight + padding;

constexpr std::uint32_t sheetColour = 0x181818;
constexpr std::uint32_t thumbColour = 0x000000;
constexpr std::uint32_t textColour = 0xE0E0E0;
constexpr std::uint32_t unknownColour = 0xFF9040;  // a name the player does not know

// The whole picture in memory, 0xRRGGBB per pixel. Rows follow each other without a gap, so pixel
// (x, y) is at y * width + x and the width also serves as the stride given to the PNG writer.
// Pixels must be sized to width * height before anything is drawn.
struct Sheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Clips the rectangle to the sheet. On a sheet 100 wide, x = -5 and w = 20 start at column 0
    // and fill min(100, 15) - 0 = 15 pixels; a negative count becomes 0.
    void fill(int x, int y, int w, int h, std::uint32_t colour) {
        for (int row = std::max(0, y); row < std::min(height, y + h); ++row)
            std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + std::max(0, x),
                        std::max(0, std::min(width, x + w) - std::max(0, x)), colour);
    }
    void text(int x, int y, const std::string& line, std::uint32_t colour) {
        drawText(pixels.data(), width, width, height, x, y, line, colour, thumbWidth);
    }
};

std::string secondsText(double seconds) {
    char text[32];
    // With %g trailing zeros go: 2.0 gives "2 s" and 2.5 gives "2.5 s".
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// The medium fitted into the thumbnail's box, keeping its shape, centred.
// Returns the reason when there is nothing to show.
std::string drawThumbnail(Sheet& sheet, int left, int top, const std::string& showPath,
                          const LayoutSlide& slide) {
    // The tests run from the layout's own knowledge to the costly open, and this one comes first
    // because the later ones dereference the pointer. An empty result means the thumbnail was
    // drawn.
    if (!slide.media)
        return "no medium";
    if (!slide.media->complete)
        return "cut short";
    if (!slide.media->readBySaver)
        return "unknown kind";
    SlideMedium medium;
    std::string error;
    if (!medium.open(showPath, *slide.media, slide.record.kind, error)) {
        // The full error goes to standard error, since only a few words fit in the thumbnail's
        // box. The other cells are still drawn.
        std::fprintf(stderr, "vellumine-show preview: %s\n", error.c_str());
        return "cannot be shown";
    }
    // Both sizes are divisors in the scale below, so zero has to be turned away here.
    if (medium.width() <= 0 || medium.height() <= 0)
        return "no frame";
    // The smaller ratio makes both sides fit, and the cap at 1.0 keeps small media at their own
    // size. 1920x1080 gives min(0.125, 0.1667) = 0.125, so 240x135; 100x50 stays as it is.
    const double scale = std::min(1.0, std::min(static_cast<double>(thumbWidth) / medium.width(),
                                                static_cast<double>(thumbHeight) / medium.height()));
    // The cast rounds down, so a very flat medium could lose a side: 4000x10 scales by 0.06 to a
    // height of 0, which is raised to 1.
    const int w = std::max(1, static_cast<int>(medium.width() * scale));
    const int h = std::max(1, static_cast<int>(medium.height() * scale));
    PixelCanvas canvas(w, h);
    medium.draw(canvas.dc(), 0, 0, w, h);
    const std::uint32_t* pixels = canvas.pixels();
    if (!pixels)
        return "cannot be shown";
    const int x0 = left + (thumbWidth - w) / 2;
    const int y0 = top + (thumbHeight - h) / 2;
    // This copy does not clip as fill does. It relies on w and h being no larger than the
    // thumbnail's box and on the box lying inside the sheet. The canvas has its own stride, so
    // rows are copied one by one, and the mask clears the top byte to match the sheet's colours.
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * canvas.stride();
        std::transform(row, row + w,
                       sheet.pixels.begin() + static_cast<std::ptrdiff_t>(y0 + y) * sheet.width + x0,
                       [](std::uint32_t pixel) { return pixel & 0xFFFFFF; });
    }
    return "";
}

void drawCell(Sheet& sheet, int left, int top, std::size_t index, const std::string& showPath,
              const LayoutSlide& slide) {
    const int thumbLeft = left + padding;
    const int thumbTop = top + padding;
    // Painted before the medium, so that the bars beside a narrower picture, or the ground behind
    // a reason, are black and not the sheet's grey.
    sheet.fill(thumbLeft, thumbTop, thumbWidth, thumbHeight, thumbColour);
    const std::string missing = drawThumbnail(sheet, thumbLeft, thumbTop, showPath, slide);
    if (!missing.empty()) {
        const int textWidth = static_cast<int>(missing.size()) * glyphWidth;
        sheet.text(thumbLeft + (thumbWidth - textWidth) / 2, thumbTop + (thumbHeight - glyphHeight) / 2,
                   missing, textColour);
    }

    const SlideRecord& r = slide.record;
    int y = thumbTop + thumbHeight + 4;
    sheet.text(
        thumbLeft, y,
        std::to_string(index + 1) + "  " + kindName(r.kind) + ", placement " + std::to_string(r.placement),
        textColour);
    // The name pointers refer to the slide's record, which outlives this table. Each row carries
    // the list its name belongs to, because the same lookup serves all three phases.
    const struct {
        const char* label;
        const char* name;
        EffectList list;
        double seconds;
    } phases[] = {{"in   ", r.inEffectName, EffectList::in, r.inSeconds},
                  {"hold ", r.motionName, EffectList::motion, r.holdSeconds},
                  {"out  ", r.outEffectName, EffectList::out, r.outSeconds}};
    for (const auto& phase : phases) {
        y += glyphHeight;
        // A code of 0 means the name is not in that phase's list. Such a line gets both the '?'
        // and the other colour.
        const bool known = effectCode(phase.name, phase.list) != 0;
        sheet.text(
            thumbLeft, y,
            phase.label + std::string(phase.name) + (known ? "" : "?") + " " + secondsText(phase.seconds),
            known ? textColour : unknownColour);
    }
}

// Returns 2 for wrong arguments, 1 when the show cannot be read or the sheet cannot be written,
// and 0 otherwise. All checks on the output's name come before the slides are decoded.
int runPreview(const std::vector<std::string>& arguments) {
    std::string showPath, outputPath;
    int columns = 4;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An -o or --columns without a value after it falls through to the last branch and is
        // reported as unexpected.
        if (argument == "-o" && i + 1 < arguments.size()) {
            outputPath = arguments[++i];
        } else if (argument == "--columns" && i + 1 < arguments.size()) {
            char rest = 0;
            // The extra %c catches trailing text: "4" converts one item and passes, "4x" converts
            // two and is refused.
            if (std::sscanf(arguments[++i].c_str(), "%d%c", &columns, &rest) != 1 || columns < 1 ||
                columns > 64) {
                std::fprintf(stderr, "vellumine-show preview: --columns takes a number from 1 to 64\n");
                return 2;
            }
        } else if (showPath.empty() && !argument.empty() && argument[0] != '-') {
            showPath = argument;
        } else {
            std::fprintf(stderr, "vellumine-show preview: unexpected argument \"%s\"\n", argument.c_str());
            return 2;
        }
    }
    if (showPath.empty() || outputPath.empty()) {
        std::fprintf(stderr, "usage: vellumine-show preview FILE.DAT -o SHEET.png [--columns N]\n");
        return 2;
    }
    ShowLayout layout;
    std::string error;
    if (!readShowLayout(showPath, layout, error)) {
        std::fprintf(stderr, "vellumine-show preview: %s\n", error.c_str());
        return 1;
    }
    if (layout.slides.empty()) {
        std::fprintf(stderr, "vellumine-show preview: %s has no slides to show\n", showPath.c_str());
        return 1;
    }
    const OutputTarget target = resolveOutputTarget(outputPath);
    if (!target.refusal.empty()) {
        std::fprintf(stderr, "vellumine-show preview: %s %s; nothing was written\n", outputPath.c_str(),
                     target.refusal.c_str());
        return 1;
    }
    // Compares the files themselves, not the spelling of their paths, so a link to the show is
    // caught too. Without this the picture would replace the show. When the comparison fails it
    // counts as different.
    std::error_code different;
    if (target.exists && std::filesystem::equivalent(target.path, showPath, different)) {
        std::fprintf(stderr, "vellumine-show preview: %s is the show itself; nothing was written\n",
                     outputPath.c_str());
        return 1;
    }

    // The decoder's message boxes become lines on standard error.
    messageBoxesToStandardError();
    const int count = static_cast<int>(layout.slides.size());
    // A short show makes a narrower sheet: 3 slides with 4 columns are 3 across. The count is at
    // least 1 here because an empty show was turned away above, so the divisions by across are
    // sound.
    const int across = std::min(columns, count);
    Sheet sheet;
    sheet.width = across * cellWidth;
    // Rounds the rows up: 10 slides at 4 across give (10 + 3) / 4 = 3 rows. Slide index 5 then
    // lands in column 5 % 4 = 1 and row 5 / 4 = 1.
    sheet.height = (count + across - 1) / across * cellHeight;
    sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, sheetColour);
    for (int i = 0; i < count; ++i)
        drawCell(sheet, i % across * cellWidth, i / across * cellHeight, static_cast<std::size_t>(i),
                 showPath, layout.slides[static_cast<std::size_t>(i)]);

    // The picture is first written under a temporary name beside the target and takes the target's
    // name only in publish, so a failed write does not leave a half-written sheet there. The file
    // is closed at once because the PNG writer works from its path.
    GuardedFile out;
    if (!out.create(target.path + ".", "", error) || !out.close(error)) {
        std::fprintf(stderr, "vellumine-show preview: cannot create a file beside %s: %s\n",
                     outputPath.c_str(), error.c_str());
        return 1;
    }
    if (!writePngPicture(out.path(), sheet.pixels.data(), sheet.width, sheet.height, sheet.width)) {
        std::fprintf(stderr, "vellumine-show preview: cannot write %s\n", outputPath.c_str());
        return 1;
    }
    if (!out.publish(target.path, ExistingEntry::replace, error)) {
        std::fprintf(stderr, "vellumine-show preview: %s; %s was not written\n", error.c_str(),
                     outputPath.c_str());
        return 1;
    }
    // Damage is a warning, not a failure: the sheet is already in place and the result stays 0.
    if (!layout.damage.empty()) {
        std::fprintf(stderr,
                     "vellumine-show preview: %s is damaged (%s); the sheet shows what comes before\n",
                     showPath.c_str(), layout.damage.c_str());
    }
    return 0;
}

const char* const help =
    "Draws a contact sheet of the show as a PNG picture: a thumbnail of each\n"
    "slide's picture (or its video's first frame), decoded as the player decodes\n"
    "it, and beneath it the slide's number, kind, placement, and its in-transition,\n"
    "motion path and out-transition with their lengths. A name the player does not\n"
    "know is marked with '?'.\n"
    "\n"
    "  -o SHEET.png    the picture to write (replaced)\n"
    "  --columns N     thumbnails in a row (default 4)\n";

// Ties the command's name to runPreview. The help pointer is a constant, so it is set before this
// object is constructed.
const CommandRegistration registration{"preview", "FILE.DAT -o SHEET.png [--columns N]", help, runPreview};

}  // namespace
