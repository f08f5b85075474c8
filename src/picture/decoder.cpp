// JPEG pictures decoded by libjpeg into 8-bit bottom-up DIBs of at most 236
// colours or into 24-bit bottom-up DIBs, and logical palettes built from the
// 8-bit ones.
//
// Fatal library errors, and a stop that is asked for, come back through a
// non-local jump, so the functions between the return point and the library
// hold no object with a destructor; everything one decode needs lives in a
// plain DecoderSession owned by the caller of the function that sets the
// return point. The library's messages are kept in the session's
// DecoderMessages instead of being shown, so that a decode on a worker thread
// shows nothing itself.
#include "picture/decoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include <jpeglib.h>

#include "picture/quantizer.h"
#include "picture/scancheck.h"

namespace {
constexpr int pictureColours = 236;
constexpr LONG picturePelsPerMeter = 3000;
// The library's whole-picture buffers (two-pass quantisation, progressive
// coefficients) above this fail with the library's message instead of taking
// the machine's memory; about 100 megapixels still fit.
constexpr long libraryMemoryLimit = 1L << 30;
// A pixel buffer above this is reported as an allocation failure.
constexpr std::int64_t pixelsSizeLimit = std::int64_t{1} << 30;
// A check decodes at this fraction of the size.
constexpr unsigned checkScaleDenominator = 8;
// What a check that reads the scan's codes reads the file through.
constexpr std::size_t scanReadBytes = 64 * 1024;
// A check that read the scan's codes and could not settle the picture: its
// data must be decoded after all.
constexpr int decodeAfterAll = -1;

// How a check goes about the picture's data.
enum class CheckWay { decode, readCodes };

struct ErrorManager {
    jpeg_error_mgr standard;  // first, so the library's err pointer is ours too
    std::jmp_buf returnPoint;
    void (*libraryEmitMessage)(j_common_ptr, int);
    DecoderMessages* said;
};

struct DecoderSession {
    jpeg_decompress_struct object;
    ErrorManager error;
    jpeg_progress_mgr progress;
    std::FILE* file;
    int stride;
    const PixelCharge* charge;
    DecodeDepth depth;
    CheckWay way;
};

PictureDepth pictureDepth = PictureDepth::palette;

bool checking(const DecoderSession& session) {
    return session.depth == DecodeDepth::check;
}

ErrorManager& errorManager(j_common_ptr info) {
    return *reinterpret_cast<ErrorManager*>(info->err);
}

// Keeps one message; a decode never has more to say than there is room for.
void keep(DecoderMessages& said, const char* caption, const char* text) {
    if (said.count >= static_cast<int>(std::size(said.messages)))
        return;
    DecoderMessage& message = said.messages[said.count++];
    message.caption = caption;
    std::snprintf(message.text, sizeof message.text, "%s", text);
}

[[noreturn]] void onJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    keep(*errorManager(info).said, "JPEG error", message);
    std::longjmp(errorManager(info).returnPoint, 1);
}

// The library's own output of a message, as a line on standard error.
void keepOutputMessage(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    char line[JMSG_LENGTH_MAX + 1];
    std::snprintf(line, sizeof line, "%s\n", message);
    keep(*errorManager(info).said, nullptr, line);
}

// Called by the library between rows: a stop that is asked for ends the
// decode there, as a fatal error does but without a message.
void checkForStop(j_common_ptr info) {
    if (loadStopRequested.load(std::memory_order_relaxed))
        std::longjmp(errorManager(info).returnPoint, 1);
}

// Warnings have level -1. The second decode of a four-component picture
// would repeat the first decode's warning; it is written once.
void skipRepeatedWarnings(j_common_ptr info, int level) {
    if (level < 0)
        return;
    (*errorManager(info).libraryEmitMessage)(info, level);
}

int roundUpToFour(int value) {
    return (value & 3) == 0 ? value : (value & ~3) + 4;
}

bool prepareDib(SlideRecord& slide, DecoderSession& session, int colours, int bitCount = 8) {
    // A check decodes smaller, but decides on the buffer of the whole picture.
    const jpeg_decompress_struct& object = session.object;
    const int width = static_cast<int>(checking(session) ? object.image_width : object.output_width);
    const int height = static_cast<int>(checking(session) ? object.image_height : object.output_height);
    const std::int64_t rowBytes = std::int64_t{width} * (bitCount / 8);
    // A row the stride cannot hold is refused with the size it would have.
    const bool rowFits = rowBytes <= INT32_MAX - 3;
    session.stride = rowFits ? roundUpToFour(static_cast<int>(rowBytes)) : 0;
    const std::int64_t size =
        rowFits ? std::int64_t{session.stride} * roundUpToFour(height) : rowBytes * height;
    // A size the 32-bit field cannot hold is left as 0 rather than wrapped.
    slide.pixelsSize = size <= INT32_MAX ? static_cast<std::int32_t>(size) : 0;

    BITMAPINFOHEADER& header = slide.pictureHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(slide.pixelsSize);
    header.biXPelsPerMeter = picturePelsPerMeter;
    header.biYPelsPerMeter = picturePelsPerMeter;
    header.biClrUsed = static_cast<DWORD>(colours);
    header.biClrImportant = 0;

    const PixelCharge* charge = session.charge;
    const bool allowed =
        rowFits && size <= pixelsSizeLimit && (!charge || static_cast<std::uint64_t>(size) <= charge->budgetBytes);
    if (checking(session)) {
        session.error.said->rowsMade = allowed;
    } else {
        slide.pixels =
            allowed ? static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
        session.error.said->rowsMade = slide.pixels != nullptr;
    }
    if (!session.error.said->rowsMade) {
        char text[64];
        std::snprintf(text, sizeof text, "Unable to allocate %lld bytes", static_cast<long long>(size));
        keep(*session.error.said, "error", text);
        return false;
    }
    return true;
}

// The map has one array of samples per component: red, green, blue, or a
// single grey array for a greyscale picture.
void fillColourTable(SlideRecord& slide, JSAMPARRAY map, int components, int colours) {
    std::memset(slide.colourTable, 0, sizeof slide.colourTable);
    const int green = components >= 3 ? 1 : 0;
    const int blue = components >= 3 ? 2 : 0;
    for (int i = 0; i < colours; ++i) {
        slide.colourTable[i].rgbBlue = map[blue][i];
        slide.colourTable[i].rgbGreen = map[green][i];
        slide.colourTable[i].rgbRed = map[0][i];
        slide.colourTable[i].rgbReserved = 0;
    }
}

std::uint8_t* pixelRow(const SlideRecord& slide, const DecoderSession& session, JDIMENSION rowsRead) {
    const std::size_t row = session.object.output_height - rowsRead;
    return slide.pixels + row * static_cast<std::size_t>(session.stride);
}

int finishPicture(SlideRecord& slide, DecoderSession& session) {
    jpeg_finish_decompress(&session.object);
    jpeg_destroy_decompress(&session.object);
    std::fclose(session.file);
    slide.pictureHeader.biClrUsed = pictureColours;
    return 1;
}

int abandonPicture(DecoderSession& session) {
    jpeg_destroy_decompress(&session.object);
    std::fclose(session.file);
    return 0;
}

void* allocatePermanent(DecoderSession& session, std::size_t bytes) {
    return (*session.object.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&session.object),
                                              JPOOL_PERMANENT, bytes);
}

JSAMPARRAY allocateRow(DecoderSession& session, JDIMENSION samples) {
    return (*session.object.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&session.object), JPOOL_IMAGE,
                                               samples, 1);
}

// The library quantises only one- and three-component output, and it does
// not convert CMYK to RGB; so four-component pictures are decoded twice, to
// RGB rows of our own: the first decode counts their colours, the second maps
// them onto the chosen colours. Neither keeps more than one row. The pixel
// buffer is made before the first decode, so that a picture too large for
// memory fails before any decoding.
int decodeFourComponents(SlideRecord& slide, DecoderSession& session) {
    jpeg_decompress_struct& object = session.object;
    const bool inverted = object.saw_Adobe_marker;
    object.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&object);
    if (!prepareDib(slide, session, 0))
        return abandonPicture(session);

    const JDIMENSION width = object.output_width;
    JSAMPARRAY cmyk = allocateRow(session, width * 4);
    if (checking(session)) {
        // The second decode reads the same bytes again: it has nothing new to say.
        while (object.output_scanline < object.output_height)
            jpeg_read_scanlines(&object, cmyk, 1);
        return finishPicture(slide, session);
    }
    auto& histogram = *static_cast<ColourHistogram*>(allocatePermanent(session, sizeof(ColourHistogram)));
    clearHistogram(histogram);
    JSAMPARRAY rgb = allocateRow(session, width * 3);
    while (object.output_scanline < object.output_height) {
        jpeg_read_scanlines(&object, cmyk, 1);
        cmykToRgb(cmyk[0], rgb[0], static_cast<int>(width), inverted);
        countColours(histogram, rgb[0], static_cast<int>(width));
    }
    jpeg_finish_decompress(&object);
    if (session.error.standard.num_warnings > 0) {
        session.error.libraryEmitMessage = session.error.standard.emit_message;
        session.error.standard.emit_message = skipRepeatedWarnings;
    }

    JSAMPARRAY map = (*object.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&object), JPOOL_PERMANENT,
                                                 pictureColours, 3);
    const int colours = chooseColours(histogram, pictureColours, map[0], map[1], map[2]);
    slide.pictureHeader.biClrUsed = static_cast<DWORD>(colours);
    fillColourTable(slide, map, 3, colours);

    std::rewind(session.file);
    jpeg_stdio_src(&object, session.file);
    jpeg_read_header(&object, TRUE);
    object.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&object);
    cmyk = allocateRow(session, width * 4);
    rgb = allocateRow(session, width * 3);
    const std::size_t errorBytes = ditherErrorCount(static_cast<int>(width)) * sizeof(DitherError);
    auto* errors = static_cast<DitherError*>(
        (*object.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&object), JPOOL_IMAGE, errorBytes));
    std::memset(errors, 0, errorBytes);
    while (object.output_scanline < object.output_height) {
        jpeg_read_scanlines(&object, cmyk, 1);
        cmykToRgb(cmyk[0], rgb[0], static_cast<int>(width), inverted);
        const JDIMENSION rowsRead = object.output_scanline;
        mapRowDithered(histogram, map[0], map[1], map[2], colours, rgb[0], pixelRow(slide, session, rowsRead),
                       static_cast<int>(width), errors, (rowsRead & 1) == 0);
    }
    return finishPicture(slide, session);
}

// The library does not quantise these; decodeFourComponents does.
bool fourComponentPicture(const jpeg_decompress_struct& object) {
    return object.num_components == 4 &&
           (object.jpeg_color_space == JCS_CMYK || object.jpeg_color_space == JCS_YCCK);
}

// A DIB's rows hold blue, green, red; the library gives red, green, blue.
void storeBgr(const JSAMPLE* rgb, std::uint8_t* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, rgb += 3, out += 3) {
        out[0] = rgb[2];
        out[1] = rgb[1];
        out[2] = rgb[0];
    }
}

// The library's RGB output as it comes (in a DIB's order, blue first), grey
// pictures included; four-component pictures through the same conversion as
// the palette path.
int decodeFullColour(SlideRecord& slide, DecoderSession& session) {
    jpeg_decompress_struct& object = session.object;
    const bool fourComponents = fourComponentPicture(object);
    const bool inverted = object.saw_Adobe_marker;
    // The library writes blue, green, red itself, straight into the rows.
    object.out_color_space = fourComponents ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&object);
    if (!prepareDib(slide, session, 0, 24))
        return abandonPicture(session);
    std::memset(slide.colourTable, 0, sizeof slide.colourTable);
    const JDIMENSION width = object.output_width;
    if (checking(session)) {
        // Every row is read, into one row of the check's own.
        JSAMPARRAY row = allocateRow(session, width * (fourComponents ? 4 : 3));
        while (object.output_scanline < object.output_height)
            jpeg_read_scanlines(&object, row, 1);
    } else if (!fourComponents) {
        while (object.output_scanline < object.output_height) {
            JSAMPROW row = pixelRow(slide, session, object.output_scanline + 1);
            jpeg_read_scanlines(&object, &row, 1);
        }
    } else {
        JSAMPARRAY cmyk = allocateRow(session, width * 4);
        JSAMPARRAY rgb = allocateRow(session, width * 3);
        while (object.output_scanline < object.output_height) {
            jpeg_read_scanlines(&object, cmyk, 1);
            cmykToRgb(cmyk[0], rgb[0], static_cast<int>(width), inverted);
            storeBgr(rgb[0], pixelRow(slide, session, object.output_scanline), width);
        }
    }
    jpeg_finish_decompress(&object);
    jpeg_destroy_decompress(&object);
    std::fclose(session.file);
    return 1;
}

// The library's Huffman tables in the form scancheck.h reads, one for each
// block of the first scan's MCU, kept in the library's pool; false where the
// scan is not one that reading its codes can stand for (progressive or
// arithmetic-coded data, or several scans).
bool describeScan(DecoderSession& session, ScanLayout& layout) {
    const jpeg_decompress_struct& object = session.object;
    if (object.progressive_mode || object.arith_code || object.comps_in_scan != object.num_components ||
        object.blocks_in_MCU < 1 || object.blocks_in_MCU > ScanLayout::maxBlocks)
        return false;
    auto* tables = static_cast<ScanHuffmanTable*>(allocatePermanent(session, 2 * NUM_HUFF_TBLS * sizeof(ScanHuffmanTable)));
    for (int i = 0; i < 2 * NUM_HUFF_TBLS; ++i) {
        const JHUFF_TBL* from = i < NUM_HUFF_TBLS ? object.dc_huff_tbl_ptrs[i] : object.ac_huff_tbl_ptrs[i - NUM_HUFF_TBLS];
        if (from) {
            std::memcpy(tables[i].counts, from->bits, sizeof tables[i].counts);
            std::memcpy(tables[i].symbols, from->huffval, sizeof tables[i].symbols);
        }
    }
    layout.blocksInMcu = object.blocks_in_MCU;
    for (int block = 0; block < object.blocks_in_MCU; ++block) {
        const jpeg_component_info& component = *object.cur_comp_info[object.MCU_membership[block]];
        if (component.dc_tbl_no < 0 || component.dc_tbl_no >= NUM_HUFF_TBLS || component.ac_tbl_no < 0 ||
            component.ac_tbl_no >= NUM_HUFF_TBLS || !object.dc_huff_tbl_ptrs[component.dc_tbl_no] ||
            !object.ac_huff_tbl_ptrs[component.ac_tbl_no])
            return false;
        layout.dcTable[block] = &tables[component.dc_tbl_no];
        layout.acTable[block] = &tables[NUM_HUFF_TBLS + component.ac_tbl_no];
    }
    layout.mcus = std::uint64_t{object.MCUs_per_row} * object.MCU_rows_in_scan;
    layout.restartInterval = object.restart_interval;
    return true;
}

int decodeAfterAllInstead(DecoderSession& session) {
    abandonPicture(session);
    return decodeAfterAll;
}

// A check that reads the scan's codes instead of decoding them. Up to the
// data it is the check itself: the same header and the same setup by the
// library, so the same messages and the same fatal errors, which come before
// the data. Where scancheck.h finds the data clean, the library's decode of
// it would say nothing, so what is left is the decision on the pixel buffer,
// made as the check makes it. Returns decodeAfterAll where the data must be
// decoded.
int checkWithoutDecoding(SlideRecord& slide, DecoderSession& session) {
    jpeg_decompress_struct& object = session.object;
    const bool fullColour = pictureDepth == PictureDepth::fullColour;
    if (fourComponentPicture(object))
        object.out_color_space = JCS_CMYK;
    else if (fullColour)
        object.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&object);
    ScanLayout layout{};
    if (!describeScan(session, layout))
        return decodeAfterAllInstead(session);
    // The library has read up to the data and holds what it read ahead.
    const long dataStart = std::ftell(session.file) - static_cast<long>(object.src->bytes_in_buffer);
    if (dataStart < 0 || std::fseek(session.file, dataStart, SEEK_SET) != 0)
        return decodeAfterAllInstead(session);
    auto* buffer = static_cast<std::uint8_t*>(allocatePermanent(session, scanReadBytes));
    switch (readScanData(session.file, layout, buffer, scanReadBytes, loadStopRequested)) {
        case ScanVerdict::stopped:
            return abandonPicture(session);
        case ScanVerdict::unsure:
            return decodeAfterAllInstead(session);
        case ScanVerdict::clean:
            break;
    }
    if (!prepareDib(slide, session, fullColour ? 0 : pictureColours, fullColour ? 24 : 8))
        return abandonPicture(session);
    if (fullColour)
        std::memset(slide.colourTable, 0, sizeof slide.colourTable);
    jpeg_destroy_decompress(&object);
    std::fclose(session.file);
    return 1;
}

int decodeSteps(SlideRecord& slide, DecoderSession& session) {
    jpeg_decompress_struct& object = session.object;
    jpeg_create_decompress(&object);
    object.mem->max_memory_to_use = libraryMemoryLimit;
    session.progress.progress_monitor = checkForStop;
    object.progress = &session.progress;
    jpeg_stdio_src(&object, session.file);
    jpeg_read_header(&object, TRUE);
    if (checking(session)) {
        object.scale_num = 1;
        object.scale_denom = checkScaleDenominator;
        if (session.way == CheckWay::readCodes)
            return checkWithoutDecoding(slide, session);
    }
    if (pictureDepth == PictureDepth::fullColour)
        return decodeFullColour(slide, session);
    if (fourComponentPicture(object))
        return decodeFourComponents(slide, session);

    object.quantize_colors = TRUE;
    object.desired_number_of_colors = pictureColours;
    object.two_pass_quantize = TRUE;
    object.dither_mode = JDITHER_FS;
    jpeg_start_decompress(&object);

    if (!prepareDib(slide, session, object.actual_number_of_colors))
        return abandonPicture(session);
    if (!checking(session))
        fillColourTable(slide, object.colormap, object.out_color_components, object.actual_number_of_colors);

    const JDIMENSION width = object.output_width;
    JSAMPARRAY row = allocateRow(session, width * static_cast<JDIMENSION>(object.output_components));
    while (object.output_scanline < object.output_height) {
        jpeg_read_scanlines(&object, row, 1);
        if (!checking(session))
            std::memcpy(pixelRow(slide, session, object.output_scanline), row[0], width);
    }
    return finishPicture(slide, session);
}

// The return point: a fatal library error comes back here, where the object
// and the file are released.
int decodeWithReturnPoint(SlideRecord& slide, DecoderSession& session) {
    if (setjmp(session.error.returnPoint))
        return abandonPicture(session);
    return decodeSteps(slide, session);
}

// The header alone, read without a word: a fatal error is met again, and
// said, by the decode that follows.
struct QuietErrors {
    jpeg_error_mgr standard;  // first, so the library's err pointer is ours too
    std::jmp_buf returnPoint;
};
struct HeaderSession {
    jpeg_decompress_struct object;
    QuietErrors error;
};

[[noreturn]] void quietError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<QuietErrors*>(info->err)->returnPoint, 1);
}
void quietOutput(j_common_ptr) {}

// Bytes a whole decode of the header's picture may take from the library's
// pool, counted generously: the coefficients of every component at full
// resolution (2 bytes each) when the file has several scans, which the
// library keeps whole; the full-colour picture that two-pass quantisation
// keeps (up to 4 bytes a pixel) when there is more than one component and the
// library quantises (never in full colour); rows and tables that grow with the width.
std::uint64_t wholeDecodeWorkingBytes(const jpeg_decompress_struct& object) {
    const std::uint64_t pixels = (object.image_width + 16u) * std::uint64_t{object.image_height + 16u};
    const std::uint64_t components = static_cast<std::uint64_t>(std::max(object.num_components, 1));
    const bool severalScans = object.progressive_mode || object.comps_in_scan < object.num_components;
    const bool quantisedInColour =
        components > 1 && !fourComponentPicture(object) && pictureDepth == PictureDepth::palette;
    return pixels * ((severalScans ? 2 * components : 0) + (quantisedInColour ? 4 : 0)) +
           (object.image_width + 16u) * std::uint64_t{1024} + (std::uint64_t{16} << 20);
}

bool readHeaderQuietly(HeaderSession& header, std::FILE* file) {
    if (setjmp(header.error.returnPoint))
        return false;
    jpeg_stdio_src(&header.object, file);
    jpeg_read_header(&header.object, TRUE);
    return true;
}

// Whether a check says what a whole decode of the file would say. The only
// difference between the two is the memory the library works in: a check's
// is never more than the whole decode's, so the two meet the library's limit
// alike when the whole decode stays far enough below it.
bool checkStandsFor(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return true;
    HeaderSession header{};
    header.object.err = jpeg_std_error(&header.error.standard);
    header.error.standard.error_exit = quietError;
    header.error.standard.output_message = quietOutput;
    jpeg_create_decompress(&header.object);
    const bool read = readHeaderQuietly(header, file);
    const bool stands = !read || wholeDecodeWorkingBytes(header.object) <= libraryMemoryLimit / 2;
    jpeg_destroy_decompress(&header.object);
    std::fclose(file);
    return stands;
}

// Whole decodes that stand in for checks: one at a time, so that several
// large pictures are never worked on together.
std::mutex wholeDecodeTurn;

// One decode or check of the file, in the way given.
int decodeOnce(SlideRecord& slide, DecoderMessages& said, const PixelCharge* charge, DecodeDepth depth,
               CheckWay way) {
    DecoderSession session{};
    session.file = std::fopen(slide.mediaPath, "rb");
    if (!session.file) {
        char text[sizeof said.messages[0].text];
        std::snprintf(text, sizeof text, "can't open %s\n", slide.mediaPath);
        keep(said, nullptr, text);
        return 0;
    }
    session.charge = charge;
    session.depth = depth;
    session.way = way;
    session.object.err = jpeg_std_error(&session.error.standard);
    session.error.standard.error_exit = onJpegError;
    session.error.standard.output_message = keepOutputMessage;
    session.error.said = &said;
    return decodeWithReturnPoint(slide, session);
}
}  // namespace

std::atomic<bool> loadStopRequested{false};

void choosePictureDepth(PictureDepth depth) {
    pictureDepth = depth;
}

PictureDepth chosenPictureDepth() {
    return pictureDepth;
}

int decodePicture(SlideRecord& slide) {
    DecoderMessages said{};
    return settleDecodedPicture(slide, said, decodePictureQuietly(slide, said, nullptr));
}

int decodePictureQuietly(SlideRecord& slide, DecoderMessages& said, const PixelCharge* charge,
                         DecodeDepth depth) {
    if (loadStopRequested.load(std::memory_order_relaxed))
        return 0;
    if (depth == DecodeDepth::check && !checkStandsFor(slide.mediaPath)) {
        const std::lock_guard<std::mutex> turn(wholeDecodeTurn);
        return decodePictureQuietly(slide, said, charge, DecodeDepth::whole);
    }
    if (depth == DecodeDepth::check) {
        DecoderMessages quick = said;
        const int result = decodeOnce(slide, quick, charge, depth, CheckWay::readCodes);
        if (result != decodeAfterAll) {
            said = quick;
            return result;
        }
    }
    return decodeOnce(slide, said, charge, depth, CheckWay::decode);
}

int settleDecodedPicture(SlideRecord& slide, const DecoderMessages& said, int result, DecodeDepth depth) {
    if (loadStopRequested.load())
        return result;
    for (int i = 0; i < said.count; ++i) {
        const DecoderMessage& message = said.messages[i];
        if (message.caption)
            MessageBoxA(nullptr, message.text, message.caption, MB_OK);
        else
            std::fputs(message.text, stderr);
    }
    if (result == 1 && depth == DecodeDepth::whole)
        slide.picturePalette = makePalette(pictureInfo(slide));
    return result;
}

void holdPictureRows(SlideRecord& slide) {
    SlideRecord& source = pictureSource(slide);
    if (!source.pictureOnDemand || source.pixels)
        return;
    DecoderMessages said{};
    decodePictureQuietly(source, said, &showPixelCharge, DecodeDepth::whole);
}

void releasePictureRows(SlideRecord& slide) {
    SlideRecord& source = pictureSource(slide);
    if (!source.pictureOnDemand)
        return;
    std::free(source.pixels);
    source.pixels = nullptr;
}

HPALETTE makePalette(const BITMAPINFO* info) {
    const BITMAPINFOHEADER& header = info->bmiHeader;
    int count = header.biBitCount <= 8 ? 1 << header.biBitCount : 0;
    // An 8-bit table has at most 256 entries; a larger biClrUsed would read
    // past the table.
    if (header.biClrUsed != 0 && header.biBitCount == 8)
        count = static_cast<int>(std::min<DWORD>(header.biClrUsed, 256));
    if (count == 0)
        return nullptr;

    HGLOBAL block = GlobalAlloc(GHND, static_cast<std::size_t>(count) * sizeof(PALETTEENTRY) + 8);
    if (!block)
        return nullptr;
    auto* palette = static_cast<LOGPALETTE*>(GlobalLock(block));
    if (!palette) {
        GlobalFree(block);
        return nullptr;
    }
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    // Both records end in a one-entry array that stands for the whole table.
    PALETTEENTRY* entries = palette->palPalEntry;
    const RGBQUAD* table = info->bmiColors;
    for (int i = 0; i < count; ++i)
        entries[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    HPALETTE handle = CreatePalette(palette);
    GlobalUnlock(block);
    GlobalFree(block);
    return handle;
}
