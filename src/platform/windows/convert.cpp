// The show packer's media converters on Windows (convert.h, the interface the
// Linux plugin gives): what the player takes goes in as it is, a JPEG whose
// EXIF orientation turns it is turned upright losslessly by the JPEG
// library's own transforms, a PNG becomes a baseline JPEG (libpng, then
// libjpeg at the Linux converters' quality and sampling), and every other
// format is named and left to the Linux tool, which converts it. A show made
// here holds what the same folder's show holds on Linux wherever that one
// keeps the file.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <png.h>

extern "C" {
#include <jpeglib.h>
#include <transupp.h>
}

#include "platform/linux/convert/convert.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a file's first bytes say it is. The formats beyond the four a show
// holds are named, so that their message can say what the file is.
enum class Kind { jpeg, png, avi, wav, midi, otherPicture, otherVideo, otherSound, unknown };

struct Sniffed {
    Kind kind = Kind::unknown;
    const char* format = "";  // "a PNG picture", for the other kinds
};

Sniffed sniffHead(const Bytes& head) {
    auto at = [&](std::size_t offset, const char* text) {
        const std::size_t length = std::strlen(text);
        return head.size() >= offset + length && !std::memcmp(head.data() + offset, text, length);
    };
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return {Kind::jpeg, "a JPEG picture"};
    if (at(0, "RIFF") && at(8, "AVI "))
        return {Kind::avi, "an AVI video"};
    if (at(0, "RIFF") && at(8, "WAVE"))
        return {Kind::wav, "a WAV sound"};
    if (at(0, "MThd"))
        return {Kind::midi, "MIDI music"};
    if (at(0, "\x89PNG\r\n\x1a\n"))
        return {Kind::png, "a PNG picture"};
    if (at(0, "GIF87a") || at(0, "GIF89a"))
        return {Kind::otherPicture, "a GIF picture"};
    if (at(0, "BM"))
        return {Kind::otherPicture, "a BMP picture"};
    if (at(0, "II*") || at(0, "MM"))
        if (head.size() >= 4 && ((head[0] == 'I' && head[2] == 42 && head[3] == 0) ||
                                 (head[0] == 'M' && head[2] == 0 && head[3] == 42)))
            return {Kind::otherPicture, "a TIFF picture"};
    if (at(0, "RIFF") && at(8, "WEBP"))
        return {Kind::otherPicture, "a WebP picture"};
    if (at(4, "ftypheic") || at(4, "ftypheix") || at(4, "ftypmif1") || at(4, "ftypmsf1"))
        return {Kind::otherPicture, "a HEIF picture"};
    if (at(4, "ftypavif"))
        return {Kind::otherPicture, "an AVIF picture"};
    if (at(4, "ftypM4A "))
        return {Kind::otherSound, "an M4A sound"};
    if (at(4, "ftyp"))
        return {Kind::otherVideo, "an MP4 or QuickTime video"};
    if (at(0, "\x1a\x45\xdf\xa3"))
        return {Kind::otherVideo, "a Matroska or WebM video"};
    // Spelt out: a text that begins with a zero byte has no length to compare.
    if (head.size() >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && (head[3] == 0xBA || head[3] == 0xB3))
        return {Kind::otherVideo, "an MPEG video"};
    if (at(0, "OggS"))
        return {Kind::otherSound, "an Ogg sound"};
    if (at(0, "fLaC"))
        return {Kind::otherSound, "a FLAC sound"};
    if (at(0, "ID3") || (head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0))
        return {Kind::otherSound, "an MP3 sound"};
    return {};
}

bool readFile(const std::string& path, Bytes& bytes, std::size_t limit, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + " cannot be read";
        return false;
    }
    bytes.resize(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

MediumContent contentOf(Kind kind) {
    switch (kind) {
        case Kind::jpeg:
        case Kind::png:
        case Kind::otherPicture:
            return MediumContent::picture;
        case Kind::avi:
        case Kind::otherVideo:
            return MediumContent::video;
        case Kind::wav:
        case Kind::otherSound:
            return MediumContent::sound;
        case Kind::midi:
            return MediumContent::midi;
        case Kind::unknown:
            break;
    }
    return MediumContent::unknown;
}

// Why a format the show does not hold is refused here.
std::string linuxOnly(const Sniffed& sniffed) {
    return std::string("is ") + sniffed.format +
           "; vellumine-show on Windows takes JPEG and PNG pictures, AVI videos, WAV sounds and MIDI music, "
           "and converts nothing else: make this show with vellumine-show on Linux, which converts it, or "
           "convert the file to one of those first";
}

std::uint32_t le32(const Bytes& bytes, std::size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// The video stream's length from the AVI's header list, as the Linux
// converters read it: the first video stream's length in its own rate.
double aviSeconds(const Bytes& head) {
    for (std::size_t at = 12; at + 8 <= head.size();) {
        const std::uint32_t size = le32(head, at + 4);
        if (!std::memcmp(&head[at], "LIST", 4)) {
            at += 12;  // into the list
            continue;
        }
        if (!std::memcmp(&head[at], "strh", 4) && at + 8 + 36 <= head.size() &&
            !std::memcmp(&head[at + 8], "vids", 4)) {
            const std::uint32_t scale = le32(head, at + 8 + 20);
            const std::uint32_t rate = le32(head, at + 8 + 24);
            const std::uint32_t length = le32(head, at + 8 + 32);
            return rate ? static_cast<double>(length) * scale / rate : 0;
        }
        at += 8 + size + (size & 1);
    }
    return 0;
}

// Whether the AVI's header list has a sound stream.
bool aviHasSound(const Bytes& head) {
    for (std::size_t at = 12; at + 8 <= head.size();) {
        const std::uint32_t size = le32(head, at + 4);
        if (!std::memcmp(&head[at], "LIST", 4)) {
            if (at + 12 <= head.size() && !std::memcmp(&head[at + 8], "movi", 4))
                return false;  // the headers are over
            at += 12;
            continue;
        }
        if (!std::memcmp(&head[at], "strh", 4) && at + 12 <= head.size() && !std::memcmp(&head[at + 8], "auds", 4))
            return true;
        at += 8 + size + (size & 1);
    }
    return false;
}

// The JPEG library's errors end the call through a jump; its warnings (a
// damaged file the decoder would go on with) fail it as well, since the
// player would show the damage.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegFail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->escape, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    if (level < 0)
        jpegFail(info);
}

// The orientation in the file's EXIF (APP1) marker; 1 when it has none.
int exifOrientation(jpeg_decompress_struct& source) {
    for (jpeg_saved_marker_ptr marker = source.marker_list; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 14 ||
            std::memcmp(marker->data, "Exif\0\0", 6))
            continue;
        const JOCTET* tiff = marker->data + 6;
        const std::size_t size = marker->data_length - 6;
        const bool little = tiff[0] == 'I';
        auto u16 = [&](std::size_t at) -> unsigned {
            return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
        };
        auto u32 = [&](std::size_t at) -> std::size_t {
            return little ? u16(at) | static_cast<std::size_t>(u16(at + 2)) << 16
                          : static_cast<std::size_t>(u16(at)) << 16 | u16(at + 2);
        };
        const std::size_t directory = u32(4);
        if (directory + 2 > size)
            return 1;
        const unsigned entries = u16(directory);
        for (unsigned i = 0; i < entries; ++i) {
            const std::size_t entry = directory + 2 + 12 * std::size_t{i};
            if (entry + 12 > size)
                return 1;
            if (u16(entry) == 0x0112) {
                const unsigned value = u16(entry + 8);
                return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
            }
        }
        return 1;
    }
    return 1;
}

JXFORM_CODE transformFor(int orientation) {
    static const JXFORM_CODE transforms[] = {JXFORM_NONE,      JXFORM_NONE,   JXFORM_FLIP_H,
                                             JXFORM_ROT_180,   JXFORM_FLIP_V, JXFORM_TRANSPOSE,
                                             JXFORM_ROT_90,    JXFORM_TRANSVERSE, JXFORM_ROT_270};
    return transforms[orientation];
}

bool beyondMaxSize(unsigned width, unsigned height, const ConvertOptions& options) {
    return (options.maxWidth > 0 && width > static_cast<unsigned>(options.maxWidth)) ||
           (options.maxHeight > 0 && height > static_cast<unsigned>(options.maxHeight));
}

std::string maxSizeRefusal(const std::string& path, unsigned width, unsigned height) {
    return path + " is a picture of " + std::to_string(width) + "x" + std::to_string(height) +
           ", larger than --max-size; vellumine-show on Windows shrinks no picture: make this show with "
           "vellumine-show on Linux, which does";
}

// Reads every coefficient of the JPEG (so that a damaged one is found now, not
// by the player) and, when its orientation turns it, writes it turned upright
// into medium.bytes. The edge blocks that a turn cannot move whole are
// trimmed, as a lossless turn must (at most 15 pixels a side).
void embedJpeg(const std::string& path, const Bytes& file, const ConvertOptions& options, EmbeddedMedium& medium) {
    jpeg_decompress_struct source{};
    jpeg_compress_struct target{};
    JpegErrors sourceErrors, targetErrors;
    source.err = jpeg_std_error(&sourceErrors.manager);
    sourceErrors.manager.error_exit = jpegFail;
    sourceErrors.manager.emit_message = jpegMessage;
    target.err = jpeg_std_error(&targetErrors.manager);
    targetErrors.manager.error_exit = jpegFail;
    unsigned char* turned = nullptr;
    unsigned long turnedSize = 0;
    volatile bool compressing = false;
    if (setjmp(sourceErrors.escape) || setjmp(targetErrors.escape)) {
        const char* message = sourceErrors.message[0] ? sourceErrors.message : targetErrors.message;
        medium.error = path + " cannot be read as a JPEG picture: " + message;
        if (compressing)
            jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        std::free(turned);
        return;
    }
    jpeg_create_decompress(&source);
    jpeg_mem_src(&source, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_save_markers(&source, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&source, TRUE);
    const int orientation = exifOrientation(source);
    const bool quarterTurn = orientation >= 5;
    const unsigned width = quarterTurn ? source.image_height : source.image_width;
    const unsigned height = quarterTurn ? source.image_width : source.image_height;
    if (beyondMaxSize(width, height, options)) {
        medium.error = maxSizeRefusal(path, width, height);
        jpeg_destroy_decompress(&source);
        return;
    }

    jpeg_transform_info transform{};
    transform.transform = transformFor(orientation);
    transform.trim = TRUE;
    if (orientation != 1)
        jtransform_request_workspace(&source, &transform);
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
    if (orientation != 1) {
        jpeg_create_compress(&target);
        compressing = true;
        jpeg_copy_critical_parameters(&source, &target);
        jvirt_barray_ptr* turnedCoefficients =
            jtransform_adjust_parameters(&source, &target, coefficients, &transform);
        jpeg_mem_dest(&target, &turned, &turnedSize);
        jpeg_write_coefficients(&target, turnedCoefficients);
        // The EXIF marker is left behind: it would turn the upright picture again.
        jtransform_execute_transform(&source, &target, coefficients, &transform);
        jpeg_finish_compress(&target);
        jpeg_destroy_compress(&target);
        compressing = false;
    }
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);

    medium.kind = EmbeddedKind::jpeg;
    medium.ok = true;
    if (orientation == 1) {
        medium.unchanged = true;
        medium.size = file.size();
        return;
    }
    medium.bytes.assign(turned, turned + turnedSize);
    medium.size = turnedSize;
    std::free(turned);
    medium.notes.push_back(fs::path(path).filename().string() + ": turned upright losslessly (EXIF orientation " +
                           std::to_string(orientation) + ")");
}

// What the Linux converters make of a picture: baseline JPEG at quality 85,
// colour at full resolution.
constexpr int jpegQuality = 85;
// A PNG is decoded whole: at most this many pixels (300 MB of samples).
constexpr std::uint64_t maxPngPixels = 100'000'000;

// Encodes 8-bit rows (grey or RGB) as a baseline JPEG; false with error set.
bool encodeJpeg(const std::vector<std::uint8_t>& pixels, unsigned width, unsigned height, int components,
                Bytes& out, std::string& error) {
    jpeg_compress_struct target{};
    JpegErrors errors;
    target.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    if (setjmp(errors.escape)) {
        error = errors.message;
        jpeg_destroy_compress(&target);
        std::free(encoded);
        return false;
    }
    jpeg_create_compress(&target);
    jpeg_mem_dest(&target, &encoded, &encodedSize);
    target.image_width = width;
    target.image_height = height;
    target.input_components = components;
    target.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&target);
    jpeg_set_quality(&target, jpegQuality, TRUE);
    for (int i = 0; i < target.num_components; ++i)
        target.comp_info[i].h_samp_factor = target.comp_info[i].v_samp_factor = 1;
    target.optimize_coding = TRUE;
    jpeg_start_compress(&target, TRUE);
    const std::size_t stride = std::size_t{width} * components;
    while (target.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + stride * target.next_scanline);
        jpeg_write_scanlines(&target, &row, 1);
    }
    jpeg_finish_compress(&target);
    jpeg_destroy_compress(&target);
    out.assign(encoded, encoded + encodedSize);
    std::free(encoded);
    return true;
}

// A PNG as the Linux converters make it: 8 bits a sample, grey stays grey,
// transparency flattened onto black (the show's background), then a baseline
// JPEG.
void embedPng(const std::string& path, const Bytes& file, const ConvertOptions& options, EmbeddedMedium& medium) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        medium.error = path + " cannot be read as a PNG picture: " + image.message;
        return;
    }
    const unsigned width = image.width, height = image.height;
    if (std::uint64_t{width} * height > maxPngPixels) {
        medium.error = path + " is a picture of " + std::to_string(width) + "x" + std::to_string(height) +
                       ", over the 100 million pixels a PNG may have";
        png_image_free(&image);
        return;
    }
    if (beyondMaxSize(width, height, options)) {
        medium.error = maxSizeRefusal(path, width, height);
        png_image_free(&image);
        return;
    }
    const bool grey = !(image.format & PNG_FORMAT_FLAG_COLOR);
    const bool transparent = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    const bool deep = (image.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    const int components = grey ? 1 : 3;
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * components);
    const png_color black{0, 0, 0};
    if (!png_image_finish_read(&image, &black, pixels.data(), 0, nullptr)) {
        medium.error = path + " cannot be read as a PNG picture: " + image.message;
        png_image_free(&image);
        return;
    }
    std::string error;
    if (!encodeJpeg(pixels, width, height, components, medium.bytes, error)) {
        medium.error = path + " cannot be converted: " + error;
        return;
    }
    medium.kind = EmbeddedKind::jpeg;
    medium.ok = true;
    medium.size = medium.bytes.size();
    std::string note = fs::path(path).filename().string() + ": PNG picture converted to a baseline JPEG (" +
                       std::to_string(width) + "x" + std::to_string(height);
    if (deep)
        note += "; reduced to 8 bits a sample";
    if (transparent)
        note += std::string(deep ? ", " : "; ") + "transparency flattened onto black";
    medium.notes.push_back(note + ")");
}

const char* useNeeds(MediumUse use) {
    switch (use) {
        case MediumUse::slideMedia:
            return "a slide's media must be a picture or a video";
        case MediumUse::logo:
            return "the logo must be a picture";
        case MediumUse::sound:
            return "a sound must be a WAV sound";
        case MediumUse::music:
            return "the music must be a MIDI file, because the show's music is played by a MIDI sequencer";
    }
    return "";
}

// The largest file read into memory whole: the converters' limit on a medium.
constexpr std::uintmax_t maxReadBytes = std::uintmax_t{512} << 20;

}  // namespace

EmbeddedMedium embedMedium(const std::string& path, MediumUse use, const ConvertOptions& options) {
    EmbeddedMedium medium;
    if (!options.pairedWith.empty() || !options.caption.empty()) {
        medium.error =
            path + (options.pairedWith.empty() ? " has a caption" : " is paired with " + options.pairedWith) +
            ", which vellumine-show on Linux draws into the slide; this Windows tool does not (pack the "
            "manifest with the Linux tool)";
        return medium;
    }
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        medium.error = path + (error ? " cannot be read: " + error.message() : " is not a file");
        return medium;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size == 0) {
        medium.error = path + (error ? " cannot be read: " + error.message() : " is empty");
        return medium;
    }
    Bytes head;
    if (!readFile(path, head, 64, medium.error))
        return medium;
    const Sniffed sniffed = sniffHead(head);
    const MediumContent content = contentOf(sniffed.kind);
    if (content == MediumContent::unknown) {
        medium.error = use == MediumUse::music
                           ? path + " is not a MIDI file: " + useNeeds(use)
                           : path + " is of no known type: it is no picture, video or sound that can be read";
        return medium;
    }
    if (!useTakes(use, content)) {
        medium.error = path + " is " + sniffed.format + ", but " + useNeeds(use);
        return medium;
    }
    switch (sniffed.kind) {
        case Kind::avi:
            medium.kind = EmbeddedKind::avi;
            break;
        case Kind::wav:
            medium.kind = EmbeddedKind::wav;
            break;
        case Kind::midi:
            medium.kind = EmbeddedKind::midi;
            break;
        case Kind::jpeg:
        case Kind::png: {
            if (size > maxReadBytes) {
                medium.error = path + " is " + sniffed.format + " over 512 MB, more than a show takes";
                return medium;
            }
            Bytes file;
            if (!readFile(path, file, static_cast<std::size_t>(size), medium.error))
                return medium;
            if (sniffed.kind == Kind::jpeg)
                embedJpeg(path, file, options, medium);
            else
                embedPng(path, file, options, medium);
            return medium;
        }
        default:
            medium.error = path + " " + linuxOnly(sniffed);
            return medium;
    }
    medium.ok = true;
    medium.unchanged = true;
    medium.size = size;
    return medium;
}

MediumFacts tellMedium(const std::string& path) {
    MediumFacts facts;
    Bytes head;
    std::string error;
    if (!readFile(path, head, 4096, error))
        return facts;
    const Sniffed sniffed = sniffHead(head);
    facts.content = contentOf(sniffed.kind);
    if (sniffed.kind == Kind::avi)
        facts.videoSeconds = aviSeconds(head);
    if (sniffed.kind == Kind::otherPicture || sniffed.kind == Kind::otherVideo || sniffed.kind == Kind::otherSound)
        facts.refusal = linuxOnly(sniffed);
    return facts;
}

namespace {

// The streams of an AVI as its header list gives them, and every chunk of
// the first sound stream, in the order of the file (its 'movi' lists, those
// of an OpenDML file's later RIFF parts too).
struct AviStream {
    std::string type;  // "vids", "auds", ...
    std::uint32_t scale = 0, rate = 0, start = 0;
    Bytes format;  // the stream's strf
};

struct AviSound {
    std::vector<AviStream> streams;
    int sound = -1;  // the first "auds" stream
    Bytes samples;   // its chunks, joined
    bool whole = true;
};

std::uint32_t readLe32(std::istream& in) {
    unsigned char bytes[4] = {};
    in.read(reinterpret_cast<char*>(bytes), 4);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t le16(const Bytes& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Walks the chunks of [begin, end) of the file.
void walkAvi(std::istream& in, std::uint64_t begin, std::uint64_t end, AviSound& avi) {
    char soundId[5] = "";
    for (std::uint64_t at = begin; at + 8 <= end;) {
        in.seekg(static_cast<std::streamoff>(at));
        char id[4] = {};
        in.read(id, 4);
        const std::uint32_t size = readLe32(in);
        if (!in)
            return;
        const std::uint64_t next = at + 8 + size + (size & 1);
        if (next > end)
            avi.whole = false;
        const std::uint64_t dataEnd = std::min<std::uint64_t>(at + 8 + size, end);
        if (!std::memcmp(id, "LIST", 4) || !std::memcmp(id, "RIFF", 4)) {
            walkAvi(in, at + 12, dataEnd, avi);  // hdrl, strl, movi, rec, AVIX, ...
        } else if (!std::memcmp(id, "strh", 4) && size >= 32) {
            Bytes header(32);
            in.read(reinterpret_cast<char*>(header.data()), 32);
            AviStream stream;
            stream.type.assign(reinterpret_cast<const char*>(header.data()), 4);
            stream.scale = le32(header, 20);
            stream.rate = le32(header, 24);
            stream.start = le32(header, 28);
            avi.streams.push_back(stream);
            if (stream.type == "auds" && avi.sound < 0)
                avi.sound = static_cast<int>(avi.streams.size()) - 1;
        } else if (!std::memcmp(id, "strf", 4) && !avi.streams.empty() && avi.streams.back().format.empty()) {
            Bytes& format = avi.streams.back().format;
            format.resize(std::min<std::uint32_t>(size, 64));
            in.read(reinterpret_cast<char*>(format.data()), static_cast<std::streamsize>(format.size()));
        } else if (avi.sound >= 0) {
            if (!soundId[0])
                std::snprintf(soundId, sizeof soundId, "%02dwb", avi.sound % 100);
            if (!std::memcmp(id, soundId, 4)) {
                const std::size_t before = avi.samples.size();
                const auto length = static_cast<std::size_t>(dataEnd - (at + 8));
                if (before + length > maxReadBytes) {
                    avi.whole = false;
                    return;
                }
                avi.samples.resize(before + length);
                in.read(reinterpret_cast<char*>(avi.samples.data() + before), static_cast<std::streamsize>(length));
                avi.samples.resize(before + static_cast<std::size_t>(in.gcount()));
            }
        }
        at = next;
    }
}

double streamStartSeconds(const AviSound& avi, const char* type) {
    for (const AviStream& stream : avi.streams)
        if (stream.type == type)
            return stream.rate ? static_cast<double>(stream.start) * stream.scale / stream.rate : 0;
    return 0;
}

void putLe(Bytes& bytes, std::size_t offset, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// The sound track of an AVI whose sound is PCM (8 or 16 bits, mono or
// stereo, at most 48 kHz) made the WAV the Linux converters make of it: 16-bit
// samples, silence in front for the lead and for a sound stream that starts
// after the video (or samples cut where it starts before). Any other coding
// needs a decoder and is left to the Linux tool.
EmbeddedMedium embedSoundTrack(const std::string& path, double leadSeconds) {
    EmbeddedMedium track;
    track.kind = EmbeddedKind::wav;
    Bytes head;
    if (!readFile(path, head, 65536, track.error))
        return track;
    if (sniffHead(head).kind != Kind::avi || !aviHasSound(head)) {
        track.ok = true;  // no sound track: the slide plays without one
        return track;
    }
    std::ifstream in(path, std::ios::binary);
    std::error_code noSize;
    const std::uintmax_t fileSize = fs::file_size(path, noSize);
    AviSound avi;
    if (in && !noSize)
        walkAvi(in, 0, fileSize, avi);
    const Bytes* format = avi.sound >= 0 ? &avi.streams[static_cast<std::size_t>(avi.sound)].format : nullptr;
    std::uint16_t tag = format && format->size() >= 16 ? le16(*format, 0) : 0;
    if (tag == 0xFFFE && format->size() >= 26)  // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
        tag = le16(*format, 24);
    const int channels = tag ? le16(*format, 2) : 0;
    const int rate = tag ? static_cast<int>(le32(*format, 4)) : 0;
    const int bits = tag ? le16(*format, 14) : 0;
    if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate <= 0 || rate > 48000) {
        track.error = path + " has a sound track that is not 8- or 16-bit PCM in mono or stereo at up to 48 kHz, "
                             "which vellumine-show on Windows cannot decode; vellumine-show on Linux converts it "
                             "into the slide's sound (a manifest's \"sound\" can name a WAV)";
        return track;
    }
    const std::size_t inFrame = static_cast<std::size_t>(channels) * (bits / 8);
    const std::size_t frames = avi.samples.size() / inFrame;
    if (frames == 0) {
        track.error = path + ": its sound track cannot be converted to a WAV sound: no sound could be decoded";
        return track;
    }
    if (static_cast<double>(frames) / rate > 3600) {
        track.error = path + ": its sound track cannot be converted to a WAV sound: it lasts longer than 1 h; "
                             "a sound may last at most 1 h";
        return track;
    }
    const std::size_t outFrame = static_cast<std::size_t>(channels) * 2;
    const double first = streamStartSeconds(avi, "auds") - streamStartSeconds(avi, "vids");
    const long long shift = std::llround((leadSeconds + first) * rate);
    const std::size_t skipped = shift < 0 ? std::min<std::size_t>(frames, static_cast<std::size_t>(-shift)) : 0;
    const std::size_t silence = shift > 0 ? static_cast<std::size_t>(shift) : 0;
    const std::size_t dataSize = (silence + frames - skipped) * outFrame;
    if (dataSize > maxReadBytes) {
        track.error = path + ": its sound track would be over 512 MB as a WAV";
        return track;
    }
    constexpr std::size_t headerSize = 44;
    Bytes& wav = track.bytes;
    wav.assign(headerSize + dataSize, 0);
    std::uint8_t* out = wav.data() + headerSize + silence * outFrame;
    const std::uint8_t* sample = avi.samples.data() + skipped * inFrame;
    const std::size_t count = (frames - skipped) * channels;
    for (std::size_t i = 0; i < count; ++i) {
        if (bits == 16) {
            out[2 * i] = sample[2 * i];
            out[2 * i + 1] = sample[2 * i + 1];
        } else {
            const int value = (sample[i] - 0x80) * 256;  // unsigned 8-bit widened as the Linux resampler widens it
            out[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
            out[2 * i + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        }
    }
    std::memcpy(wav.data(), "RIFF", 4);
    putLe(wav, 4, static_cast<std::uint32_t>(36 + dataSize), 4);
    std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
    putLe(wav, 16, 16, 4);
    putLe(wav, 20, 1, 2);
    putLe(wav, 22, static_cast<std::uint32_t>(channels), 2);
    putLe(wav, 24, static_cast<std::uint32_t>(rate), 4);
    putLe(wav, 28, static_cast<std::uint32_t>(rate * channels * 2), 4);
    putLe(wav, 32, static_cast<std::uint32_t>(channels * 2), 2);
    putLe(wav, 34, 16, 2);
    std::memcpy(wav.data() + 36, "data", 4);
    putLe(wav, 40, static_cast<std::uint32_t>(dataSize), 4);
    track.size = wav.size();
    track.notes.push_back(fs::path(path).filename().string() + ": its " +
                          (bits == 16 ? "PCM signed 16-bit little-endian" : "PCM unsigned 8-bit") +
                          " sound track becomes the slide's sound, a 16-bit PCM WAV (" + std::to_string(rate) +
                          " Hz, " + (channels == 1 ? "mono" : "stereo") + ") that starts with the video");
    if (!avi.whole)
        track.warnings.push_back(path + " is cut short; its sound track ends where the file does");
    track.ok = true;
    return track;
}

// Only the Linux tool pairs photos and draws captions (its options are
// refused here before any photo is asked about): nothing is told.
PictureFacts describePicture(const std::string&) {
    return {};
}
