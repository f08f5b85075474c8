// Still pictures through libvips: a JPEG the player's decoder shows as it is
// stays byte for byte; anything else is turned upright, brought to 8-bit
// sRGB without transparency, shrunk to the size limit and encoded as a
// baseline JPEG.
#include <lcms2.h>
#include <vips/vips8>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <tuple>
#include <utility>

#include "platform/linux/convert/layout.h"
#include "platform/linux/plugins/convert/internal.h"

using vips::VError;
using vips::VImage;
using vips::VOption;

namespace {

// The encoding of converted pictures, chosen for what the player does with
// them: it reduces every picture to 236 colours with Floyd-Steinberg
// dithering. scripts/measure-jpeg-settings encodes eight photographs (1600
// pixels wide) with libvips, decodes them with the player's own decoder and
// compares the result with the source after a 1-pixel Gaussian blur (about
// what the eye makes of the dither); the mean over the eight:
//   quality  chroma  blurred PSNR  bytes per megapixel
//        75   4:2:0      39.66 dB          80 800
//        85   4:2:0      40.32 dB         113 300
//        95   4:2:0      40.51 dB         222 700
//        75   4:4:4      40.44 dB         104 000
//        80   4:4:4      40.75 dB         122 800
//        85   4:4:4      40.79 dB         149 700
//        90   4:4:4      40.89 dB         193 900
//       100   4:4:4      41.22 dB         798 300   (the colour reduction alone)
// Full-resolution colour matters more than quality here: 4:4:4 at quality
// 75 comes closer to the source than 4:2:0 at 95, in fewer bytes. Above
// quality 85 the gain is a tenth of a decibel for a third more bytes.
constexpr int jpegQuality = 85;
constexpr VipsForeignSubsample jpegSubsampling = VIPS_FOREIGN_SUBSAMPLE_OFF;

// The loaders of the picture formats a show takes, with the name to give and
// the most pixels a picture may have. Debian's libvips reads BMP only through
// ImageMagick. JPEG, PNG and TIFF are read row by row as they are encoded, so
// the general limit holds them in a few hundred MB at most; the WebP, HEIF
// and GIF readers and ImageMagick decode the whole picture first, some in
// more than one copy (a WebP of 196 million pixels took 1.6 GB, a BMP 7 bytes
// a pixel), so those formats have half the limit.
struct PictureFormat {
    const char* loader;
    const char* name;
    std::uint64_t maxPixels;
};
constexpr std::uint64_t wholeDecodeMaxPixels = maxPicturePixels / 2;
constexpr PictureFormat pictureFormats[] = {
    {"jpegload", "JPEG", maxPicturePixels},         {"pngload", "PNG", maxPicturePixels},
    {"webpload", "WebP", wholeDecodeMaxPixels},     {"tiffload", "TIFF", maxPicturePixels},
    {"gifload", "GIF", wholeDecodeMaxPixels},       {"heifload", "HEIF", wholeDecodeMaxPixels},
    {"magickload", "BMP", wholeDecodeMaxPixels},
};

// False when libvips cannot start (a broken installation).
bool startVips() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        started = VIPS_INIT("vellumine-show") == 0;
        if (!started)
            return;
        // Each picture is read once; a cache would only hold memory.
        vips_cache_set_max(0);
        // With worker threads, libvips 8.14 lets a read error through now and
        // then: of 30 loads of a cut-off JPEG, between 12 and 25 failed as
        // they should; with one thread all 30 did. Pictures are converted one
        // per thread, so nothing is lost but parallel colour and resize work.
        vips_concurrency_set(1);
        // libvips' warnings are about details of a file (profile variants,
        // damaged tiles) that come back as errors when they matter.
        g_log_set_handler(
            "VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
            nullptr);
        std::atexit([] { vips_shutdown(); });
    });
    return started;
}

// The format of the file, as the loaders of the formats a show takes tell
// it by content, each asked alone: libvips' other loaders (PDF, SVG, its
// ImageMagick loader for anything but BMP, ...) never see the file. Null
// when none takes it.
const PictureFormat* formatOf(const std::string& path) {
    for (const PictureFormat& format : pictureFormats) {
        if (std::string_view(format.loader) == "magickload") {
            // ImageMagick reads many kinds of file; only its BMP is taken.
            std::FILE* file = std::fopen(path.c_str(), "rb");
            char magic[2] = {};
            const bool bmp = file && std::fread(magic, 1, 2, file) == 2 && magic[0] == 'B' && magic[1] == 'M';
            if (file)
                std::fclose(file);
            if (!bmp)
                continue;
        }
        if (vips_foreign_is_a(format.loader, path.c_str()))
            return &format;
    }
    vips_error_clear();
    return nullptr;
}

// The file read by the loader of its format.
VImage load(const PictureFormat& format, const std::string& path, VOption* options) {
    VImage image;
    VImage::call(format.loader, options->set("filename", path.c_str())->set("out", &image));
    return image;
}

std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text) {
        if (c == '\n')
            c = ' ';
    }
    return text;
}

int orientationOf(const VImage& image) {
    return image.get_typeof(VIPS_META_ORIENTATION) ? image.get_int(VIPS_META_ORIENTATION) : 1;
}

// True when the profile describes sRGB: its description says so, as every
// sRGB profile's does ("sRGB IEC61966-2.1", "sRGB built-in", ...).
bool isSrgbProfile(const VImage& image) {
    const void* data = nullptr;
    std::size_t size = 0;
    if (vips_image_get_blob(image.get_image(), VIPS_META_ICC_NAME, &data, &size))
        return false;
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(size));
    if (!profile)
        return false;
    char description[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", description, sizeof description);
    const bool rgb = cmsGetColorSpace(profile) == cmsSigRgbData;
    cmsCloseProfile(profile);
    return rgb && std::strstr(description, "sRGB") != nullptr;
}

bool withinLimit(int width, int height, const ConvertOptions& options) {
    return (options.maxWidth <= 0 || width <= options.maxWidth) &&
           (options.maxHeight <= 0 || height <= options.maxHeight);
}

// A JPEG goes in as it is when the player shows it as it should be: grey or
// RGB (not CMYK), upright, in sRGB and within the size limit.
bool jpegFitsAsItIs(const VImage& image, const ConvertOptions& options) {
    return image.interpretation() != VIPS_INTERPRETATION_CMYK && (image.bands() == 1 || image.bands() == 3) &&
           orientationOf(image) == 1 && (!image.get_typeof(VIPS_META_ICC_NAME) || isSrgbProfile(image)) &&
           withinLimit(image.width(), image.height(), options);
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Reads every coefficient of the JPEG, so that a damaged file is found now
// rather than by the player; at an eighth of the size, which skips most of
// the inverse transform.
void checkJpegData(const std::string& path) {
    VImage::jpegload(path.c_str(), VImage::option()
                                       ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                       ->set("shrink", 8)
                                       ->set("fail_on", VIPS_FAIL_ON_TRUNCATED))
        .avg();
}

// The JPEG library's shrink on load (1, 2, 4 or 8) that keeps the picture at
// least as large as the limit, which the resize then meets exactly.
int jpegShrinkFor(int width, int height, const ConvertOptions& options) {
    int shrink = 1;
    while (shrink < 8 && (options.maxWidth <= 0 || width / (shrink * 2) >= options.maxWidth) &&
           (options.maxHeight <= 0 || height / (shrink * 2) >= options.maxHeight) &&
           (options.maxWidth > 0 || options.maxHeight > 0))
        shrink *= 2;
    return shrink;
}

// CMYK without a profile, as the player's own decoder shows it: each ink
// takes away its share of the light, and black from all three.
VImage uncalibratedCmykToRgb(const VImage& cmyk) {
    const VImage inks = cmyk.extract_band(0, VImage::option()->set("n", 3)).cast(VIPS_FORMAT_FLOAT);
    const VImage black = cmyk.extract_band(3).cast(VIPS_FORMAT_FLOAT);
    const VImage rgb = (255.0 - inks) * (255.0 - black) / 255.0;
    return rgb.cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The photo on its own colours, widest wide: itself enlarged to cover the
// width, blurred past recognition and darkened, so that the photo stands out
// in front.
VImage onBlurredCopy(const VImage& image, int widest, std::vector<std::string>& changes) {
    const VImage photo = image.copy_memory();
    const double cover = std::max(static_cast<double>(widest) / photo.width(), 1.0);
    VImage back = photo.resize(cover);
    back = back.extract_area((back.width() - widest) / 2, (back.height() - photo.height()) / 2, widest,
                             photo.height());
    back = (back.gaussblur(std::max(4.0, photo.height() / 20.0)) * 0.5).cast(VIPS_FORMAT_UCHAR);
    const VImage filled = back.insert(photo, (widest - photo.width()) / 2, 0);
    changes.push_back("set on a blurred copy of itself " + sizeText(filled.width(), filled.height()));
    return filled;
}

// The first picture (page, frame) of the file, upright, in 8-bit sRGB (or
// grey) without transparency, within the size limit. header: the file as
// opened, before any pixel was read. changes collects what was done.
//
// The picture is read once, top to bottom, as the encoder asks for its rows,
// so that only the rows in work are held (never a temporary file, as libvips
// makes for large pictures read otherwise), and a damaged file fails when
// encoded. A picture to be turned is held whole, but only once it is in 8-bit
// samples and shrunk: at most 600 MB at the pixel limit.
VImage uprightSrgb(const std::string& path, const PictureFormat& format, const VImage& header,
                   const ConvertOptions& options, std::vector<std::string>& changes) {
    const int orientation = orientationOf(header);
    // Orientations 5 to 8 turn the picture by a quarter.
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    const int uprightWidth = quarterTurn ? header.height() : header.width();
    const int uprightHeight = quarterTurn ? header.width() : header.height();
    if (orientation != 1)
        changes.push_back("turned upright");
    // Laid out for a screen: reduced by the size limits below, enlarged and
    // cut at the end.
    ConvertOptions limits = options;
    PictureLayout layout;
    const bool laidOut = options.screenWidth > 0 && options.screenHeight > 0;
    if (laidOut) {
        layout = layOutPicture(uprightWidth, uprightHeight, options.screenWidth, options.screenHeight,
                               options.room, options.maxUpscale);
        if (layout.scale < 1) {
            limits.maxWidth = limits.maxWidth > 0 ? std::min(limits.maxWidth, layout.scaledWidth) : layout.scaledWidth;
            limits.maxHeight =
                limits.maxHeight > 0 ? std::min(limits.maxHeight, layout.scaledHeight) : layout.scaledHeight;
        }
    }

    VOption* loading =
        VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
    if (header.get_string("vips-loader") == std::string("jpegload"))
        loading->set("shrink", jpegShrinkFor(uprightWidth, uprightHeight, limits));
    VImage image = load(format, path, loading);
    if (header.get_typeof(VIPS_META_N_PAGES) && header.get_int(VIPS_META_N_PAGES) > 1)
        changes.push_back("first of its " + std::to_string(header.get_int(VIPS_META_N_PAGES)) + " frames");

    const bool profiled = image.get_typeof(VIPS_META_ICC_NAME) != 0;
    if (image.interpretation() == VIPS_INTERPRETATION_CMYK) {
        image = profiled ? image.icc_transform("srgb", VImage::option()->set("embedded", true))
                         : uncalibratedCmykToRgb(image);
        changes.push_back("CMYK converted to RGB");
    } else if (profiled && !isSrgbProfile(image)) {
        image = image.icc_transform("srgb", VImage::option()->set("embedded", true));
        changes.push_back("colours converted from its profile to sRGB");
    }
    // Sixteen-bit and other deep samples: colourspace scales them to 8 bits.
    if (image.format() != VIPS_FORMAT_UCHAR) {
        const bool grey = image.bands() <= 2;
        image = image.colourspace(grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB);
        changes.push_back("reduced to 8 bits a sample");
    }
    // Transparent parts go onto black: the show's background is black, so
    // the picture looks as it would over the screen around it.
    if (image.has_alpha()) {
        image = image.flatten(VImage::option()->set("background", std::vector<double>{0.0}));
        changes.push_back("transparency flattened onto black");
    }
    image = image.cast(VIPS_FORMAT_UCHAR);

    // Shrunk before it is turned, by the limit as the upright picture meets it.
    const int width = quarterTurn ? image.height() : image.width();
    const int height = quarterTurn ? image.width() : image.height();
    if (!withinLimit(width, height, limits)) {
        double scale = 1.0;
        if (limits.maxWidth > 0)
            scale = std::min(scale, static_cast<double>(limits.maxWidth) / width);
        if (limits.maxHeight > 0)
            scale = std::min(scale, static_cast<double>(limits.maxHeight) / height);
        image = image.resize(scale);
    }
    // Turning reads the picture out of order, so it is held whole for that.
    if (orientation != 1)
        image = image.copy_memory().autorot();
    if (image.width() < uprightWidth || image.height() < uprightHeight)
        changes.push_back("shrunk from " + sizeText(uprightWidth, uprightHeight));
    if (laidOut && layout.scale > 1 && withinLimit(layout.scaledWidth, layout.scaledHeight, options)) {
        image = image.resize(layout.scale);
        changes.push_back("enlarged from " + sizeText(uprightWidth, uprightHeight));
    }
    // What is cut keeps the part that draws the eye (faces, detail, colour);
    // the cut reads the picture more than once, so it is held whole, at the
    // screen's size at most.
    if (laidOut && (layout.keptWidth < image.width() || layout.keptHeight < image.height())) {
        const int keptWidth = std::min(layout.keptWidth, image.width());
        const int keptHeight = std::min(layout.keptHeight, image.height());
        image = image.copy_memory().smartcrop(
            keptWidth, keptHeight, VImage::option()->set("interesting", VIPS_INTERESTING_ATTENTION));
        changes.push_back("cut to " + sizeText(keptWidth, keptHeight) + " where its interest lies");
    }
    const int widest = static_cast<int>(std::floor(options.screenWidth * (1 - options.room)));
    if (laidOut && options.blurFill && image.width() < widest)
        image = onBlurredCopy(image, widest, changes);
    return image;
}

std::string limitRefusal(const PictureFormat& format, const VImage& header);

// The upright size of the picture the header describes.
std::pair<int, int> uprightSize(const VImage& header) {
    const int orientation = orientationOf(header);
    const bool quarterTurn = orientation >= 5 && orientation <= 8;
    return quarterTurn ? std::make_pair(header.height(), header.width())
                       : std::make_pair(header.width(), header.height());
}

// What is wrong with the second photo of a pair, which the message names.
struct PairError {
    std::string message;
};

// One photo of a pair, upright, in sRGB, exactly width x height (its own
// shape, rounded), held in memory.
VImage halfOfPair(const std::string& path, const PictureFormat& format, const VImage& header, int width,
                  int height, std::vector<std::string>& changes) {
    ConvertOptions limits;
    limits.maxWidth = width;
    limits.maxHeight = height;
    VImage image = uprightSrgb(path, format, header, limits, changes).copy_memory();
    if (image.bands() == 1)
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    image = image.resize(static_cast<double>(width) / image.width(),
                         VImage::option()->set("vscale", static_cast<double>(height) / image.height()));
    if (image.width() != width || image.height() != height)
        image = image.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return image.copy_memory();
}

// Two portraits side by side as one landscape picture, left the photo at
// path, right options.pairedWith: both as high as each other, with a thin
// black gap between them, laid out for the screen as one photo is (filling
// its height, enlarged at most maxUpscale times from the smaller of the two,
// leaving the room; what is too wide loses a share of each photo where its
// interest lies) and set on a blurred copy for --fill blur.
VImage pairSideBySide(const std::string& path, const PictureFormat& format, const VImage& header,
                      const ConvertOptions& options, std::vector<std::string>& changes) {
    const std::string& otherPath = options.pairedWith;
    const PictureFormat* otherFormat = formatOf(otherPath);
    if (!otherFormat)
        throw PairError{otherPath + " cannot be read as a picture: libvips does not read it"};
    VImage otherHeader;
    try {
        otherHeader = load(*otherFormat, otherPath, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    } catch (const VError& error) {
        throw PairError{otherPath + " cannot be read as a " + otherFormat->name +
                        " picture: " + oneLine(error.what())};
    }
    if (const std::string refusal = limitRefusal(*otherFormat, otherHeader); !refusal.empty())
        throw PairError{otherPath + " " + refusal};
    // Plain variables, not bindings: lambdas below capture them.
    int leftWidth = 0, leftHeight = 0, rightWidth = 0, rightHeight = 0;
    std::tie(leftWidth, leftHeight) = uprightSize(header);
    std::tie(rightWidth, rightHeight) = uprightSize(otherHeader);

    const bool laidOut = options.screenWidth > 0 && options.screenHeight > 0;
    const int common = std::min(leftHeight, rightHeight);
    int height = laidOut ? static_cast<int>(std::lround(
                               std::min<double>(options.screenHeight, common * options.maxUpscale)))
                         : common;
    auto widthAt = [](int width, int ownHeight, int atHeight) {
        return std::max(1, static_cast<int>(std::lround(static_cast<double>(width) * atHeight / ownHeight)));
    };
    auto gapAt = [](int atHeight) { return std::max(2, static_cast<int>(std::lround(atHeight / 90.0))); };
    auto totalAt = [&](int atHeight) {
        return widthAt(leftWidth, leftHeight, atHeight) + gapAt(atHeight) +
               widthAt(rightWidth, rightHeight, atHeight);
    };
    const int widest =
        laidOut ? std::max(1, static_cast<int>(std::floor(options.screenWidth * (1 - options.room))))
                : INT_MAX;
    if (totalAt(height) > widest && widest < 0.75 * totalAt(height)) {
        height = std::max(1, static_cast<int>(height * static_cast<double>(widest) / totalAt(height)));
        while (height > 1 && totalAt(height) > widest)
            --height;
    }
    const int left = widthAt(leftWidth, leftHeight, height), right = widthAt(rightWidth, rightHeight, height);
    const int gap = gapAt(height);
    const int cut = std::max(0, left + gap + right - widest);
    const int leftCut = static_cast<int>(static_cast<long>(cut) * left / (left + right)),
              rightCut = cut - leftCut;

    std::vector<std::string> leftChanges, rightChanges;
    VImage leftPhoto = halfOfPair(path, format, header, left, height, leftChanges);
    VImage rightPhoto;
    try {
        rightPhoto = halfOfPair(otherPath, *otherFormat, otherHeader, right, height, rightChanges);
    } catch (const VError& error) {
        throw PairError{otherPath + " cannot be read as a " + otherFormat->name +
                        " picture: " + oneLine(error.what())};
    }
    if (leftCut > 0)
        leftPhoto = leftPhoto.smartcrop(left - leftCut, height,
                                        VImage::option()->set("interesting", VIPS_INTERESTING_ATTENTION));
    if (rightCut > 0)
        rightPhoto = rightPhoto.smartcrop(right - rightCut, height,
                                          VImage::option()->set("interesting", VIPS_INTERESTING_ATTENTION));
    VImage pair =
        VImage::black(leftPhoto.width() + gap + rightPhoto.width(), height, VImage::option()->set("bands", 3))
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    pair = pair.insert(leftPhoto, 0, 0).insert(rightPhoto, leftPhoto.width() + gap, 0);
    changes.push_back("side by side with " + baseName(otherPath) + " in " +
                      sizeText(pair.width(), pair.height()));
    for (const std::string& change : leftChanges)
        changes.push_back(baseName(path) + " " + change);
    for (const std::string& change : rightChanges)
        changes.push_back(baseName(otherPath) + " " + change);
    if (cut > 0)
        changes.push_back("each cut where its interest lies");
    if (laidOut && options.blurFill && pair.width() < widest)
        pair = onBlurredCopy(pair.copy_memory(), widest, changes);
    if (!withinLimit(pair.width(), pair.height(), options)) {
        double scale = 1.0;
        if (options.maxWidth > 0)
            scale = std::min(scale, static_cast<double>(options.maxWidth) / pair.width());
        if (options.maxHeight > 0)
            scale = std::min(scale, static_cast<double>(options.maxHeight) / pair.height());
        pair = pair.copy_memory().resize(scale);
        changes.push_back("shrunk to " + sizeText(pair.width(), pair.height()));
    }
    return pair;
}

// What a caption cannot be drawn without (its font), which the message says.
struct CaptionError {
    std::string message;
};

// The caption drawn into a bottom corner of the picture: white, over a soft
// dark shadow that keeps it legible on white as on black, its size set by
// the screen's height (the picture's own without a screen), smaller when it
// would not fit across the picture.
VImage captioned(VImage image, const ConvertOptions& options, std::vector<std::string>& changes) {
    const int reference = options.screenHeight > 0 ? options.screenHeight : image.height();
    int size = std::max(10, static_cast<int>(std::lround(reference / 28.0)));
    size = std::min(size, std::max(8, image.height() / 6));
    // One line: a manifest's tabs and line breaks are spaces.
    std::string line = options.caption;
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    TextMask mask;
    std::string error;
    if (!renderCaptionText(line, size, mask, error))
        throw CaptionError{error};
    int margin = std::max(4, static_cast<int>(std::lround(size * 0.6)));
    if (const int across = image.width() - 2 * margin; mask.width > across && size > 8) {
        size = std::max(8, static_cast<int>(size * static_cast<double>(std::max(across, 1)) / mask.width));
        if (!renderCaptionText(line, size, mask, error))
            throw CaptionError{error};
        margin = std::max(4, static_cast<int>(std::lround(size * 0.6)));
    }
    const double sigma = std::max(1.0, size / 8.0);
    const int offset = std::max(1, static_cast<int>(std::lround(size / 16.0)));
    const int pad = static_cast<int>(std::ceil(3 * sigma)) + offset;
    const int boxWidth = mask.width + 2 * pad, boxHeight = mask.height + 2 * pad;
    // A copy of the mask's bytes, which the picture's pipeline reads once
    // this function has returned.
    VipsImage* copied = vips_image_new_from_memory_copy(mask.coverage.data(), mask.coverage.size(),
                                                        mask.width, mask.height, 1, VIPS_FORMAT_UCHAR);
    if (!copied)
        throw VError();
    const VImage text(copied);
    VImage ink = text.embed(pad, pad, boxWidth, boxHeight);
    VImage shadow = text.embed(pad + offset, pad + offset, boxWidth, boxHeight).gaussblur(sigma);
    // The box around the text, where it stands on the picture; what falls
    // outside the picture is left out.
    const int x = options.captionOnRight ? image.width() - margin - mask.width - pad : margin - pad;
    const int y = image.height() - margin - mask.height - pad;
    const int left = std::max(0, x), top = std::max(0, y);
    const int right = std::min(image.width(), x + boxWidth), bottom = std::min(image.height(), y + boxHeight);
    if (right <= left || bottom <= top)
        return image;
    ink = ink.extract_area(left - x, top - y, right - left, bottom - top).cast(VIPS_FORMAT_FLOAT) / 255.0;
    shadow = shadow.extract_area(left - x, top - y, right - left, bottom - top).cast(VIPS_FORMAT_FLOAT) *
             (1.6 / 255.0);
    shadow = (shadow > 1.0).ifthenelse(1.0, shadow) * 0.8;
    VImage region = image.extract_area(left, top, right - left, bottom - top).cast(VIPS_FORMAT_FLOAT);
    region = region * (1.0 - shadow);
    region = region * (1.0 - ink) + ink * 255.0;
    image = image.insert((region + 0.5).cast(VIPS_FORMAT_UCHAR), left, top);
    changes.push_back("captioned at the bottom " + std::string(options.captionOnRight ? "right" : "left"));
    return image;
}

// Optimised Huffman tables save a few per cent of the bytes, but the JPEG
// library then holds every coefficient of the picture (two bytes a sample,
// 1.2 GB at the pixel limit) for its second pass; above this, a picture is
// encoded in one pass with the standard tables.
constexpr std::uint64_t maxOptimisedCoefficientBytes = std::uint64_t{256} << 20;

Bytes encodeJpeg(const VImage& image) {
    const std::uint64_t coefficientBytes = std::uint64_t{2} * static_cast<std::uint64_t>(image.width()) *
                                           static_cast<std::uint64_t>(image.height()) *
                                           static_cast<std::uint64_t>(image.bands());
    VipsBlob* blob = image.jpegsave_buffer(VImage::option()
                                               ->set("Q", jpegQuality)
                                               ->set("subsample_mode", jpegSubsampling)
                                               ->set("optimize_coding",
                                                     coefficientBytes <= maxOptimisedCoefficientBytes)
                                               ->set("interlace", false)
                                               ->set("strip", true));
    std::size_t size = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &size));
    Bytes bytes(data, data + size);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// The JPEG library holds every coefficient of a progressive JPEG (two bytes
// a sample) until the last scan is read: so that it stays well inside the
// converters' gigabyte, also when the picture is then held whole to be
// turned, a progressive JPEG may have at most this many bytes of them (70
// million pixels in 4:4:4, 140 million in 4:2:0).
constexpr double maxProgressiveCoefficientBytes = 400.0 * (1 << 20);

// The samples a pixel of the JPEG stores on average, by its chroma
// subsampling (all of them when it does not say).
double samplesPerPixel(const VImage& header) {
    const int bands = header.bands();
    const std::string subsampling =
        header.get_typeof("jpeg-chroma-subsample") ? header.get_string("jpeg-chroma-subsample") : "";
    if (bands == 1 || subsampling.rfind("4:4:4", 0) == 0 || subsampling.empty())
        return bands;
    if (subsampling == "4:2:2" || subsampling == "4:4:0")
        return 1 + (bands - 1) / 2.0;
    return 1 + (bands - 1) / 4.0;
}

// Empty, or why the progressive JPEG is refused.
std::string progressiveRefusal(const VImage& header) {
    if (!header.get_typeof("interlaced") || !header.get_int("interlaced"))
        return {};
    const double samples = samplesPerPixel(header);
    const double pixels = static_cast<double>(header.width()) * header.height();
    if (2 * samples * pixels <= maxProgressiveCoefficientBytes)
        return {};
    const auto most = static_cast<long>(maxProgressiveCoefficientBytes / (2 * samples) / 1e6);
    return "is a progressive JPEG of " + sizeText(header.width(), header.height()) + " (" +
           std::to_string(static_cast<long>(pixels / 1e6)) +
           " million pixels), which is decoded whole; a progressive JPEG of its colour sampling may have at "
           "most " +
           std::to_string(most) + " million pixels (a baseline JPEG, " +
           std::to_string(maxPicturePixels / 1'000'000) + " million)";
}

// Empty, or why the picture is beyond the limits, from its header ("is a
// picture of ...").
std::string limitRefusal(const PictureFormat& format, const VImage& header) {
    const auto pixels = static_cast<std::uint64_t>(header.width()) * static_cast<std::uint64_t>(header.height());
    if (pixels > format.maxPixels) {
        return "is a picture of " + sizeText(header.width(), header.height()) + " (" +
               std::to_string(pixels / 1'000'000) + " million pixels); a" +
               (format.maxPixels == maxPicturePixels ? "" : std::string(" ") + format.name) +
               " picture may have at most " + std::to_string(format.maxPixels / 1'000'000) + " million";
    }
    return std::string_view(format.loader) == "jpegload" ? progressiveRefusal(header) : "";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text;
}

}  // namespace

bool isPicture(const std::string& path) {
    return startVips() && formatOf(path) != nullptr;
}

std::string pictureRefusal(const std::string& path) {
    const PictureFormat* format = startVips() ? formatOf(path) : nullptr;
    if (!format)
        return {};
    try {
        return limitRefusal(*format, load(*format, path, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)));
    } catch (const VError&) {
        vips_error_clear();
        return {};
    }
}

EmbeddedMedium embedPicture(const std::string& path, const ConvertOptions& options) {
    EmbeddedMedium medium;
    medium.kind = EmbeddedKind::jpeg;
    const PictureFormat* format = startVips() ? formatOf(path) : nullptr;
    if (!format) {
        medium.error = path + " cannot be read as a picture: libvips does not read it";
        return medium;
    }
    try {
        const VImage header = load(*format, path, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        if (const std::string refusal = limitRefusal(*format, header); !refusal.empty()) {
            medium.error = path + " " + refusal;
            return medium;
        }
        const bool drawnInto = !options.pairedWith.empty() || !options.caption.empty();
        if (std::string(format->loader) == "jpegload" && !drawnInto) {
            const bool laidOutAsItIs =
                options.screenWidth <= 0 ||
                [&] {
                    const PictureLayout layout = layOutPicture(header.width(), header.height(), options.screenWidth,
                                                               options.screenHeight, options.room, options.maxUpscale);
                    return layout.keptWidth == header.width() && layout.keptHeight == header.height();
                }();
            if (laidOutAsItIs && jpegFitsAsItIs(header, options)) {
                checkJpegData(path);
                return embedAsItIs(path, medium);
            }
        }
        std::vector<std::string> changes;
        VImage image = options.pairedWith.empty() ? uprightSrgb(path, *format, header, options, changes)
                                                  : pairSideBySide(path, *format, header, options, changes);
        if (!options.caption.empty())
            image = captioned(image.copy_memory(), options, changes);
        medium.bytes = encodeJpeg(image);
        medium.size = medium.bytes.size();
        std::string name = format->name;
        // HEIF holds HEVC (HEIC) or AV1 (AVIF) pictures.
        if (name == "HEIF" && header.get_typeof("heif-compression"))
            name = std::string(header.get_string("heif-compression")) == "av1" ? "AVIF" : "HEIC";
        std::string note = baseName(path) +
                           (options.pairedWith.empty() ? "" : " and " + baseName(options.pairedWith)) + ": " +
                           name + (options.pairedWith.empty() ? " picture" : " pictures") +
                           " converted to a baseline JPEG (" + sizeText(image.width(), image.height());
        if (!changes.empty())
            note += "; " + joined(changes);
        medium.notes.push_back(note + ")");
        medium.ok = true;
    } catch (const VError& error) {
        medium.bytes.clear();
        medium.error = path + " cannot be read as a " + format->name + " picture: " + oneLine(error.what());
        vips_error_clear();
    } catch (const PairError& error) {
        medium.bytes.clear();
        medium.error = error.message;
        vips_error_clear();
    } catch (const CaptionError& error) {
        medium.bytes.clear();
        medium.error = path + " cannot be captioned: " + error.message;
    }
    return medium;
}

PictureFacts pictureFacts(const std::string& path) {
    PictureFacts facts;
    const PictureFormat* format = startVips() ? formatOf(path) : nullptr;
    if (!format)
        return facts;
    try {
        const VImage header = load(*format, path, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
        std::tie(facts.width, facts.height) = uprightSize(header);
        auto block = [&](const char* name, std::size_t& size) -> const std::uint8_t* {
            const void* data = nullptr;
            size = 0;
            if (!header.get_typeof(name) || vips_image_get_blob(header.get_image(), name, &data, &size))
                return nullptr;
            return static_cast<const std::uint8_t*>(data);
        };
        std::size_t exifSize = 0, xmpSize = 0, iptcSize = 0;
        const std::uint8_t* exif = block(VIPS_META_EXIF_NAME, exifSize);
        const std::uint8_t* xmp = block(VIPS_META_XMP_NAME, xmpSize);
        const std::uint8_t* iptc = block(VIPS_META_IPTC_NAME, iptcSize);
        double latitude = 0, longitude = 0;
        if (exif) {
            facts.taken = takenFromExif(exif, exifSize);
            if (positionFromExif(exif, exifSize, latitude, longitude))
                facts.place = placeNear(latitude, longitude);
        }
        facts.title = descriptionOf(exif, exifSize, xmp, xmpSize, iptc, iptcSize);
        facts.ok = true;
    } catch (const VError&) {
        vips_error_clear();
    }
    return facts;
}
