// JPEGs told from their markers and checked by the JPEG library alone. The
// header is read marker by marker up to the first scan; the data is then
// decoded at an eighth of the size, which reads every coefficient but skips
// most of the inverse transform, as the plugin's check does.
#include "platform/linux/convert/plainjpeg.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/linux/convert/layout.h"
#include "platform/linux/convert/limits.h"

namespace fs = std::filesystem;

namespace {

struct Header {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;
    // Nothing in the header asks for more than the bytes as they are: no
    // colour profile, no Adobe colour transform, upright.
    bool plain = true;
};

class File {
  public:
    explicit File(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {}
    ~File() {
        if (file_)
            std::fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_;
};

unsigned readU16(const std::uint8_t* at, bool bigEndian) {
    return bigEndian ? (at[0] << 8 | at[1]) : (at[1] << 8 | at[0]);
}

std::uint32_t readU32(const std::uint8_t* at, bool bigEndian) {
    return bigEndian ? (std::uint32_t{at[0]} << 24 | at[1] << 16 | at[2] << 8 | at[3])
                     : (std::uint32_t{at[3]} << 24 | at[2] << 16 | at[1] << 8 | at[0]);
}

// The orientation tags of the EXIF block's first two directories (the
// picture's and its thumbnail's): false when the block cannot be walked
// plainly or any says other than upright (1).
bool exifUpright(const std::vector<std::uint8_t>& block) {
    const std::size_t base = 6;  // after "Exif\0\0"
    if (block.size() < base + 8)
        return false;
    const std::uint8_t* tiff = block.data() + base;
    const std::size_t size = block.size() - base;
    bool bigEndian = false;
    if (!std::memcmp(tiff, "MM", 2))
        bigEndian = true;
    else if (std::memcmp(tiff, "II", 2))
        return false;
    if (readU16(tiff + 2, bigEndian) != 42)
        return false;
    std::uint32_t directory = readU32(tiff + 4, bigEndian);
    for (int walked = 0; walked < 2 && directory != 0; ++walked) {
        if (directory > size || size - directory < 2)
            return false;
        const unsigned entries = readU16(tiff + directory, bigEndian);
        if ((size - directory - 2) / 12 < entries)
            return false;
        for (unsigned i = 0; i < entries; ++i) {
            const std::uint8_t* entry = tiff + directory + 2 + 12 * i;
            if (readU16(entry, bigEndian) != 0x0112)
                continue;
            // A SHORT, one of it, stored in the entry itself.
            if (readU16(entry + 2, bigEndian) != 3 || readU32(entry + 4, bigEndian) != 1 ||
                readU16(entry + 8, bigEndian) != 1)
                return false;
        }
        const std::size_t next = directory + 2 + 12 * std::size_t{entries};
        if (size - next < 4)
            return false;
        directory = readU32(tiff + next, bigEndian);
    }
    return true;
}

// The header of the JPEG up to its first scan; false when the file is no
// JPEG, or one whose markers are not the common ones of a baseline or
// progressive Huffman-coded picture.
bool readHeader(std::FILE* file, Header& header) {
    std::uint8_t start[3];
    if (std::fread(start, 1, 3, file) != 3 || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF)
        return false;
    std::ungetc(0xFF, file);
    bool sawExif = false;
    std::vector<std::uint8_t> block;
    for (;;) {
        // A marker: 0xFF, perhaps more of it as fill, then its code.
        int code = std::fgetc(file);
        if (code != 0xFF)
            return false;
        while (code == 0xFF)
            code = std::fgetc(file);
        if (code == EOF)
            return false;
        std::uint8_t length[2];
        if (std::fread(length, 1, 2, file) != 2)
            return false;
        const unsigned size = readU16(length, true);
        if (size < 2)
            return false;
        block.resize(size - 2);
        if (!block.empty() && std::fread(block.data(), 1, block.size(), file) != block.size())
            return false;
        switch (code) {
            case 0xC0:  // baseline
            case 0xC1:  // extended sequential, Huffman
            case 0xC2:  // progressive, Huffman
                if (header.components != 0 || block.size() < 6)
                    return false;
                if (block[0] != 8)
                    return false;
                header.height = block[1] << 8 | block[2];
                header.width = block[3] << 8 | block[4];
                header.components = block[5];
                header.progressive = code == 0xC2;
                if (header.width == 0 || header.height == 0 || header.components == 0 ||
                    block.size() != 6 + 3 * std::size_t{block[5]})
                    return false;
                break;
            case 0xDA:  // the first scan
                return header.components != 0;
            case 0xC4:  // Huffman tables
            case 0xDB:  // quantisation tables
            case 0xDD:  // restart interval
            case 0xFE:  // comment
                break;
            case 0xE1:
                if (block.size() >= 6 && !std::memcmp(block.data(), "Exif\0\0", 6)) {
                    if (sawExif || !exifUpright(block))
                        header.plain = false;
                    sawExif = true;
                }
                break;
            case 0xE2:
                if (block.size() >= 12 && !std::memcmp(block.data(), "ICC_PROFILE\0", 12))
                    header.plain = false;
                break;
            case 0xEE:
                if (block.size() >= 5 && !std::memcmp(block.data(), "Adobe", 5))
                    header.plain = false;
                break;
            default:
                if (code >= 0xE0 && code <= 0xEF)
                    break;  // other applications' blocks
                return false;
        }
    }
}

// Whether the converters' limits take the picture, told as the plugin tells
// them: no more pixels than a picture may have and, when progressive, no more
// coefficient bytes than one may hold (counted here at full colour
// resolution, at least as many as the plugin counts).
bool withinLimits(const Header& header) {
    const double pixels = static_cast<double>(header.width) * header.height;
    if (pixels > static_cast<double>(maxPicturePixels))
        return false;
    return !header.progressive || 2.0 * header.components * pixels <= maxProgressiveCoefficientBytes;
}

struct Checker {
    jpeg_error_mgr errors;
    std::jmp_buf failed;
    bool warned = false;
};

void onError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Checker*>(info->err)->failed, 1);
}

void onMessage(j_common_ptr info, int level) {
    if (level < 0)
        reinterpret_cast<Checker*>(info->err)->warned = true;
}

// Decodes every coefficient of the file; false at any error or warning.
bool decodesCleanly(std::FILE* file) {
    std::rewind(file);
    Checker checker;
    jpeg_decompress_struct source {};
    source.err = jpeg_std_error(&checker.errors);
    checker.errors.error_exit = onError;
    checker.errors.emit_message = onMessage;
    // Nothing set up before the jump may need to outlive it but source.
    std::vector<JSAMPLE> row;
    if (setjmp(checker.failed)) {
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    jpeg_stdio_src(&source, file);
    jpeg_read_header(&source, TRUE);
    source.scale_num = 1;
    source.scale_denom = 8;
    source.dct_method = JDCT_IFAST;
    source.do_fancy_upsampling = FALSE;
    // Every component's coefficients are decoded all the same; grey output
    // spares the transform and the upsampling of the colour ones.
    source.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&source);
    row.resize(static_cast<std::size_t>(source.output_width) * source.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (source.output_scanline < source.output_height)
        jpeg_read_scanlines(&source, rows, 1);
    jpeg_finish_decompress(&source);
    const bool clean = !checker.warned;
    jpeg_destroy_decompress(&source);
    return clean;
}

}  // namespace

std::optional<MediumFacts> tellPlainJpeg(const std::string& path) {
    File file(path);
    Header header;
    if (!file.get() || !readHeader(file.get(), header) || !withinLimits(header))
        return std::nullopt;
    MediumFacts facts;
    facts.content = MediumContent::picture;
    return facts;
}

std::optional<EmbeddedMedium> embedPlainJpeg(const std::string& path, MediumUse use, const ConvertOptions& options) {
    if (use != MediumUse::slideMedia && use != MediumUse::logo)
        return std::nullopt;
    // Only the limits and the layout are weighed here: anything more asked
    // of a picture is the plugin's to decide.
    ConvertOptions weighed;
    weighed.maxWidth = options.maxWidth;
    weighed.maxHeight = options.maxHeight;
    weighed.keepCodecs = options.keepCodecs;
    weighed.screenWidth = options.screenWidth;
    weighed.screenHeight = options.screenHeight;
    weighed.room = options.room;
    weighed.maxUpscale = options.maxUpscale;
    weighed.blurFill = options.blurFill;  // a picture that goes in as it is is not filled
    if (!(weighed == options))
        return std::nullopt;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size == 0)
        return std::nullopt;
    File file(path);
    Header header;
    if (!file.get() || !readHeader(file.get(), header) || !header.plain || !withinLimits(header) ||
        (header.components != 1 && header.components != 3))
        return std::nullopt;
    if ((options.maxWidth > 0 && header.width > options.maxWidth) ||
        (options.maxHeight > 0 && header.height > options.maxHeight))
        return std::nullopt;
    if (options.screenWidth > 0) {
        const PictureLayout layout = layOutPicture(header.width, header.height, options.screenWidth,
                                                   options.screenHeight, options.room, options.maxUpscale);
        if (layout.keptWidth != header.width || layout.keptHeight != header.height)
            return std::nullopt;
    }
    if (!decodesCleanly(file.get()))
        return std::nullopt;
    EmbeddedMedium medium;
    medium.ok = true;
    medium.kind = EmbeddedKind::jpeg;
    medium.unchanged = true;
    medium.size = size;
    return medium;
}
