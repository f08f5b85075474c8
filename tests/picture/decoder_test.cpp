// The JPEG decoder against the JPEG library's own djpeg (same quantiser, same
// dithering) on real photos and their variants, its failure paths, the CMYK
// pictures the library does not quantise, makePalette and the decode command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "leaks.h"
#include "picture/decoder.h"
#include "platform/linux/host/host.h"
#include "platform/linux/user/messagebox.h"

namespace fs = std::filesystem;

namespace {
// With an empty name this gives the directory itself, which is how the check test lists every
// picture. Without the environment variable, the media directory is looked for below the current
// one.
std::string media(const std::string& name) {
    const char* data = std::getenv("VELLUMINE_TEST_DATA");
    return std::string(data ? data : ".") + "/media/" + name;
}

// A file that cannot be opened gives an empty vector, not an error; readBmp's size test turns that
// into a test failure.
std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary, so it is flushed and closed by the end of the statement and the file
// is complete when the function returns.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The bytes are promoted to int before shifting. The top one is made unsigned first, since a
    // byte of 128 or more shifted by 24 would run into the sign bit. The caller must make sure
    // that four bytes exist at this offset.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// A Windows BMP file, 8-bit with its colour table or 24-bit.
struct Bmp {
    int width = 0;
    int height = 0;  // rows bottom-up
    int bitCount = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t colorsUsed = 0;
    std::vector<RGBQUAD> table;
    int stride = 0;
    std::vector<std::uint8_t> rows;

    // Row 0 is the bottom line of the picture, as in the decoder's own buffer, so the two can be
    // compared row by row without flipping either.
    const std::uint8_t* row(int r) const { return rows.data() + static_cast<std::size_t>(r) * stride; }
};

Bmp readBmp(const std::string& path) {
    const std::vector<std::uint8_t> b = readFile(path);
    Bmp bmp;
    // 54 bytes are the 14-byte file header and the 40-byte info header, which hold every field
    // read below. On failure the returned Bmp is empty, so callers' checks of its size or bit
    // count fail too.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        ADD_FAILURE() << path << " is not a BMP file";
        return bmp;
    }
    const std::uint32_t offset = le32(b, 10);
    const std::uint32_t headerSize = le32(b, 14);
    bmp.width = static_cast<std::int32_t>(le32(b, 18));
    bmp.height = static_cast<std::int32_t>(le32(b, 22));
    bmp.bitCount = le16(b, 28);
    bmp.sizeImage = le32(b, 34);
    bmp.colorsUsed = le32(b, 46);
    const std::size_t tableStart = 14 + headerSize;
    // The table's length comes from the gap before the pixels, not from colorsUsed: a file with
    // pixels at 1078 has (1078 - 54) / 4 = 256 entries even when it declares 236. The four bytes
    // lie in RGBQUAD's own order of blue, green, red, reserved.
    for (std::size_t at = tableStart; at + 4 <= offset; at += 4)
        bmp.table.push_back({b[at], b[at + 1], b[at + 2], b[at + 3]});
    // Rows are padded to four bytes: 101 pixels of 8 bits take 104 bytes, and 640 pixels of 24
    // bits take 1920 with no padding.
    bmp.stride = ((bmp.width * bmp.bitCount / 8) + 3) & ~3;
    bmp.rows.assign(b.begin() + offset, b.end());
    EXPECT_GE(bmp.rows.size(), static_cast<std::size_t>(bmp.stride) * bmp.height) << path;
    return bmp;
}

int openFileCount() {
    // The count includes the descriptor that the listing itself holds open, so a single value
    // means little; compare two calls.
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// A slide record that frees its picture as the show's clean-up does.
struct Slide {
    std::unique_ptr<SlideRecord> record = std::make_unique<SlideRecord>();

    explicit Slide(const std::string& path) {
        std::snprintf(record->mediaPath, sizeof record->mediaPath, "%s", path.c_str());
    }
    // The palette handle and pixelsSize decide what is released, so a slide whose decode failed,
    // or was never tried, can be destroyed the same way as a full one.
    ~Slide() {
        if (record->picturePalette)
            DeleteObject(record->picturePalette);
        if (record->pixelsSize)
            std::free(record->pixels);
    }
    SlideRecord* operator->() { return record.get(); }
    int decode() { return decodePicture(*record); }
    // Worked out from the header, so it has a meaning only after a decode has filled that in. A
    // width of 101 gives 104.
    int stride() const { return (record->pictureHeader.biWidth + 3) & ~3; }
    const std::uint8_t* row(int r) const { return record->pixels + static_cast<std::size_t>(r) * stride(); }
};

std::vector<PALETTEENTRY> paletteEntries(HPALETTE palette) {
    // Called with no buffer, GetPaletteEntries returns the number of entries, which sizes the
    // vector for the second call.
    std::vector<PALETTEENTRY> entries(GetPaletteEntries(palette, 0, 0, nullptr));
    GetPaletteEntries(palette, 0, static_cast<UINT>(entries.size()), entries.data());
    return entries;
}

// The reserved byte counts as well, so a stray value there fails a comparison even when the
// visible colour is right.
bool sameEntry(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
           a.rgbReserved == b.rgbReserved;
}

class DecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Errors go to standard error instead of a dialogue that would wait for a click. They are
        // still recorded, and the record is shared by the whole process, so it is emptied before
        // each test.
        setMessageBoxMode(MessageBoxMode::standardError);
        clearRecordedMessageBoxes();
        temporary =
            fs::temp_directory_path() /
            ("vellumine-picture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that was aborted may have left files under the same name, and TearDown
        // would blame this test for them.
        fs::remove_all(temporary);
        fs::create_directories(temporary);
    }
    void TearDown() override {
        // Checked before the directory is removed: each test has to delete the files it made, and
        // any others show up here as leftovers.
        EXPECT_TRUE(fs::is_empty(temporary)) << "left behind in " << temporary;
        fs::remove_all(temporary);
    }
    std::string temporaryFile(const std::string& name) const { return (temporary / name).string(); }

    fs::path temporary;
};

// Same pixel indices and colour map as djpeg, and the DIB's header.
void expectSameAsDjpeg(const std::string& name) {
    // The ASSERT macros below return from this function only; the calling test goes on after a
    // failure. Each name needs a pair of files, NAME.jpg and NAME.djpeg.bmp.
    Slide slide(media(name + ".jpg"));
    ASSERT_EQ(slide.decode(), 1) << name;
    const Bmp reference = readBmp(media(name + ".djpeg.bmp"));
    ASSERT_EQ(reference.bitCount, 8) << name;
    const BITMAPINFOHEADER& header = slide->pictureHeader;
    ASSERT_EQ(header.biWidth, reference.width) << name;
    ASSERT_EQ(header.biHeight, reference.height) << name;
    // The buffer's row count is rounded up to a multiple of four, although biHeight keeps the true
    // height: 75 rows are stored as 76. As rows run bottom-up, the spare ones come after the
    // picture's top row.
    const int height4 = (header.biHeight + 3) & ~3;
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 8);
    EXPECT_EQ(header.biCompression, 0u);
    EXPECT_EQ(slide->pixelsSize, slide.stride() * height4) << name;
    EXPECT_EQ(header.biSizeImage, static_cast<DWORD>(slide->pixelsSize));
    EXPECT_EQ(header.biXPelsPerMeter, 3000);
    EXPECT_EQ(header.biYPelsPerMeter, 3000);
    EXPECT_EQ(header.biClrUsed, 236u);
    EXPECT_EQ(header.biClrImportant, 0u);
    ASSERT_NE(slide->picturePalette, nullptr);

    // djpeg writes the chosen colours and then black up to 256 entries.
    ASSERT_EQ(reference.table.size(), 256u);
    for (std::uint32_t i = 0; i < 256; ++i) {
        ASSERT_TRUE(sameEntry(slide->colourTable[i], reference.table[i])) << name << " colour " << i;
    }
    for (int r = 0; r < header.biHeight; ++r) {
        // Only the picture's own bytes are compared; the padding at the end of a row may differ
        // from djpeg's.
        ASSERT_EQ(std::memcmp(slide.row(r), reference.row(r), static_cast<std::size_t>(header.biWidth)), 0)
            << name << " row " << r;
    }
}

TEST_F(DecoderTest, PhotosMatchTheLibrarysOwnQuantisedDecode) {
    for (const char* name : {"baseline444", "baseline422exif", "baseline420", "progressive420odd",
                             "progressive420", "restart1row", "restart7blocks", "progressive444",
                             "arithmetic", "crop333x217", "greyscale", "greyscale101x75"}) {
        SCOPED_TRACE(name);
        expectSameAsDjpeg(name);
    }
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(DecoderTest, ArithmeticCodingDecodesToTheSamePictureAsHuffman) {
    // Two codings of one picture. Entropy coding loses nothing, so the quantiser sees identical
    // samples and must give identical indices, not just similar ones.
    Slide huffman(media("baseline422exif.jpg"));
    Slide arithmetic(media("arithmetic.jpg"));
    ASSERT_EQ(huffman.decode(), 1);
    ASSERT_EQ(arithmetic.decode(), 1);
    EXPECT_EQ(std::memcmp(huffman->colourTable, arithmetic->colourTable, sizeof huffman->colourTable), 0);
    EXPECT_EQ(std::memcmp(huffman->pixels, arithmetic->pixels,
                          static_cast<std::size_t>(huffman.stride()) * huffman->pictureHeader.biHeight),
              0);
}

TEST_F(DecoderTest, RowsAreStoredBottomUpInFourByteStridesWithFourRowRounding) {
    struct Case {
        const char* name;
        int width, height, pixelsSize;
    };
    // 101 rounds up to 104 and 75 to 76, so 104 x 76 = 7904 bytes. 640 and 480 are already
    // multiples of four, which leaves 640 x 480 = 307200.
    for (const Case& c : {Case{"crop101x75", 101, 75, 7904}, Case{"crop640x480", 640, 480, 307200}}) {
        SCOPED_TRACE(c.name);
        expectSameAsDjpeg(c.name);
        Slide slide(media(std::string(c.name) + ".jpg"));
        ASSERT_EQ(slide.decode(), 1);
        EXPECT_EQ(slide->pictureHeader.biWidth, c.width);
        EXPECT_EQ(slide->pictureHeader.biHeight, c.height);
        EXPECT_EQ(slide->pixelsSize, c.pixelsSize);
        EXPECT_EQ(slide->pictureHeader.biSizeImage, static_cast<DWORD>(c.pixelsSize));
    }
    // The picture's top row, read first, is the buffer's row 74 at byte 7696.
    Slide slide(media("crop101x75.jpg"));
    ASSERT_EQ(slide.decode(), 1);
    const Bmp reference = readBmp(media("crop101x75.djpeg.bmp"));
    EXPECT_EQ(std::memcmp(slide->pixels + 7696, reference.row(74), 101), 0);
    EXPECT_EQ(std::memcmp(slide->pixels, reference.row(0), 101), 0);
}

// How many colours the library chooses for the picture with the decoder's
// settings.
std::uint32_t chosenColourCount(const std::string& path) {
    jpeg_decompress_struct in{};
    jpeg_error_mgr errors{};
    in.err = jpeg_std_error(&errors);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_create_decompress(&in);
    jpeg_stdio_src(&in, file);
    jpeg_read_header(&in, TRUE);
    // These settings must come after jpeg_read_header, which resets them to defaults, and before
    // jpeg_start_decompress, which acts on them.
    in.quantize_colors = TRUE;
    in.desired_number_of_colors = 236;
    in.two_pass_quantize = TRUE;
    in.dither_mode = JDITHER_FS;
    // With two-pass quantising this call runs the whole first pass over the picture, so the colour
    // count is known before a single row is read.
    jpeg_start_decompress(&in);
    const auto count = static_cast<std::uint32_t>(in.actual_number_of_colors);
    // Destroying is allowed with rows still unread, whereas jpeg_finish_decompress would raise an
    // error. The standard error manager ends the process on an error, so this helper suits only
    // pictures known to decode.
    jpeg_destroy_decompress(&in);
    std::fclose(file);
    return count;
}

TEST_F(DecoderTest, FewColoursStillDeclare236WithABlackTail) {
    expectSameAsDjpeg("fourcolours");
    // Taken after expectSameAsDjpeg has destroyed its own slide, so the one extra palette counted
    // below belongs to the slide decoded here.
    const int palettesBefore = gdiObjectCounts().palettes;
    Slide slide(media("fourcolours.jpg"));
    ASSERT_EQ(slide.decode(), 1);
    EXPECT_EQ(gdiObjectCounts().palettes, palettesBefore + 1);
    const std::uint32_t chosen = chosenColourCount(media("fourcolours.jpg"));
    ASSERT_GE(chosen, 4u);
    // Lossy coding can add neighbours to the four drawn colours, hence a range. It must stay well
    // below 236, or there would be no black tail to test.
    ASSERT_LT(chosen, 20u);
    for (std::uint32_t i = chosen; i < 256; ++i) {
        EXPECT_TRUE(sameEntry(slide->colourTable[i], RGBQUAD{0, 0, 0, 0})) << i;
    }
    EXPECT_EQ(slide->pictureHeader.biClrUsed, 236u);
    const std::vector<PALETTEENTRY> palette = paletteEntries(slide->picturePalette);
    // The palette has the declared 236 entries, not the table's 256. Entries from the chosen count
    // up to 235 are therefore real palette entries, and black.
    ASSERT_EQ(palette.size(), 236u);
    for (std::uint32_t i = 0; i < 236; ++i) {
        const RGBQUAD& entry = slide->colourTable[i];
        EXPECT_EQ(palette[i].peRed, entry.rgbRed) << i;
        EXPECT_EQ(palette[i].peGreen, entry.rgbGreen) << i;
        EXPECT_EQ(palette[i].peBlue, entry.rgbBlue) << i;
        EXPECT_EQ(palette[i].peFlags, 0) << i;
        if (i >= chosen) {
            EXPECT_EQ(palette[i].peRed | palette[i].peGreen | palette[i].peBlue, 0) << i;
        }
    }
}

TEST_F(DecoderTest, TruncatedPictureDecodesWithTheLibrarysWarning) {
    Slide slide(media("truncated.jpg"));
    ::testing::internal::CaptureStderr();
    // A warning is not a failure: the decode still returns 1, and the library's text goes to
    // standard error without a message box. That is why the output is captured around this call.
    const int result = slide.decode();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_NE(errors.find("Premature end of JPEG file"), std::string::npos) << errors;
    EXPECT_TRUE(recordedMessageBoxes().empty());
    expectSameAsDjpeg("truncated");
}

// Writes a copy of a small baseline JPEG whose frame header claims 64250 x
// 64250 pixels.
std::string oversizedCopy(const std::string& from, const std::string& to) {
    std::vector<std::uint8_t> bytes = readFile(from);
    // Starts after the two-byte start marker and stops early enough that the height and width
    // fields lie inside the file.
    for (std::size_t at = 2; at + 9 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xC0) {
            // Height is at offset 5 from the marker and width at offset 7, both high byte first.
            // 0xFAFA is 250 x 256 + 250 = 64250, still under libjpeg's limit of 65500, so the
            // header is accepted and the refusal comes later.
            for (std::size_t field : {at + 5, at + 7}) {
                bytes[field] = 0xFA;
                bytes[field + 1] = 0xFA;
            }
            writeFile(to, bytes);
            return to;
        }
    }
    ADD_FAILURE() << "no baseline frame header in " << from;
    return to;
}

TEST_F(DecoderTest, FailuresShowTheirMessageReleaseTheFileAndReturnZero) {
    struct Case {
        std::string path;
        const char* caption;  // null: no message box
        std::string text;
    };
    const std::string missing = temporaryFile("missing.jpg");
    const std::string oversized = oversizedCopy(media("crop101x75.jpg"), temporaryFile("oversized.jpg"));
    const std::string oversizedGrey =
        oversizedCopy(media("greyscale101x75.jpg"), temporaryFile("oversizedgrey.jpg"));
    const std::string oversizedCmyk = oversizedCopy(media("ycck.jpg"), temporaryFile("oversizedcmyk.jpg"));
    // Both sides of 64250 round up to 64252, and 64252 x 64252 = 4128319504 bytes, the figure in
    // the messages. The colour picture never gets that far, because the library's own buffers are
    // refused first.
    const Case cases[] = {
        {media("bitmap.jpg"), "JPEG error", "Not a JPEG file: starts with 0x42 0x4d"},
        {media("twelvebit.jpg"), "JPEG error", "Unsupported JPEG data precision 12"},
        {missing, nullptr, ""},
        // The library's whole-picture buffers would exceed its memory cap.
        {oversized, "JPEG error", "Backing store not supported"},
        // A greyscale picture needs no such buffer; the pixel buffer is refused.
        {oversizedGrey, "error", "Unable to allocate 4128319504 bytes"},
        // Refused before the first of its two decodes.
        {oversizedCmyk, "error", "Unable to allocate 4128319504 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        clearRecordedMessageBoxes();
        // The counts are taken before the slide exists and compared while it is still alive, so
        // its destructor cannot hide a palette that a failed decode left behind.
        const int filesBefore = openFileCount();
        const GdiObjectCounts before = gdiObjectCounts();
        Slide slide(c.path);
        ::testing::internal::CaptureStderr();
        const int result = slide.decode();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(openFileCount(), filesBefore);
        EXPECT_EQ(gdiCountChangesSince(before), "");
        EXPECT_EQ(slide->picturePalette, nullptr);
        EXPECT_EQ(slide->pixels, nullptr);
        // A file that cannot be opened is reported on standard error alone, with its path; the
        // other failures each put up exactly one box.
        if (!c.caption) {
            EXPECT_TRUE(recordedMessageBoxes().empty());
            EXPECT_EQ(errors, "can't open " + c.path + "\n");
            continue;
        }
        // Has to be an ASSERT: the next line indexes the record.
        ASSERT_EQ(recordedMessageBoxes().size(), 1u);
        const MessageBoxRecord& box = recordedMessageBoxes()[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    }
    fs::remove(oversized);
    fs::remove(oversizedGrey);
    fs::remove(oversizedCmyk);
}

// A stop asked for before a decode, or while it runs (here a greyscale
// picture whose header claims 30000 x 30000 pixels, seconds of rows): the
// decode ends with 0, says nothing, makes no palette and releases the file.
TEST_F(DecoderTest, ADecodeStopsWhenAskedWithoutAWord) {
    std::vector<std::uint8_t> bytes = readFile(media("greyscale101x75.jpg"));
    for (std::size_t at = 2; at + 9 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xC0) {
            for (std::size_t field : {at + 5, at + 7}) {
                // 30000 is 117 x 256 + 48. The 900 million pixels still fit a 32-bit size, so the
                // picture is not refused and the decode is still running when the stop arrives.
                bytes[field] = 30000 >> 8;
                bytes[field + 1] = 30000 & 0xFF;
            }
            break;
        }
    }
    const std::string giant = temporaryFile("giant.jpg");
    writeFile(giant, bytes);
    for (bool during : {false, true}) {
        SCOPED_TRACE(during ? "while it runs" : "before it starts");
        clearRecordedMessageBoxes();
        const int filesBefore = openFileCount();
        Slide slide(giant);
        // Set before the thread starts in the first round; in the second it stays false until the
        // decode has had 200 ms to get going.
        loadStopRequested = !during;
        ::testing::internal::CaptureStderr();
        // Neither of the decoder's results, so a thread that never stored one cannot pass for a
        // stopped decode.
        int result = -1;
        std::thread decoding([&] { result = slide.decode(); });
        if (during) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            loadStopRequested = true;
        }
        // Only after the join may result and the slide be read, since the other thread writes
        // both.
        decoding.join();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // The flag is global and nothing in this test's decode clears it for us; left set, it
        // would stop the decodes of later tests.
        loadStopRequested = false;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(errors, "");
        EXPECT_TRUE(recordedMessageBoxes().empty());
        EXPECT_EQ(slide->picturePalette, nullptr);
        EXPECT_EQ(openFileCount(), filesBefore);
    }
    fs::remove(giant);
}

TEST_F(DecoderTest, OversizedGreyscaleFillsTheHeaderButAllocatesNothing) {
    const std::string path = oversizedCopy(media("greyscale101x75.jpg"), temporaryFile("oversized.jpg"));
    Slide slide(path);
    // The header is filled in before the buffer is asked for, so the claimed size can be read even
    // though the decode fails.
    EXPECT_EQ(slide.decode(), 0);
    EXPECT_EQ(slide->pictureHeader.biWidth, 64250);
    EXPECT_EQ(slide->pictureHeader.biHeight, 64250);
    // 64252 x 64252 does not fit the 32-bit size; it is left 0, not wrapped.
    EXPECT_EQ(slide->pixelsSize, 0);
    EXPECT_EQ(slide->pixels, nullptr);
    fs::remove(path);
}

// Re-encodes a CMYK picture with no colour transform (Adobe transform 0),
// keeping its inverted Adobe samples.
void writePlainCmykCopy(const std::string& from, const std::string& to) {
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    jpeg_error_mgr inErrors{}, outErrors{};
    in.err = jpeg_std_error(&inErrors);
    out.err = jpeg_std_error(&outErrors);
    std::FILE* source = std::fopen(from.c_str(), "rb");
    std::FILE* target = std::fopen(to.c_str(), "wb");
    ASSERT_TRUE(source && target);
    jpeg_create_decompress(&in);
    jpeg_stdio_src(&in, source);
    jpeg_read_header(&in, TRUE);
    // Asking for CMYK undoes only the YCCK transform. The samples are passed on as stored, still
    // inverted, and the encoder below is given them unchanged.
    in.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&in);
    jpeg_create_compress(&out);
    jpeg_stdio_dest(&out, target);
    out.image_width = in.output_width;
    out.image_height = in.output_height;
    out.input_components = 4;
    out.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that has to be set first. They also choose a file
    // colour space, so the explicit choice of CMYK, which writes the Adobe marker with transform
    // 0, follows them.
    jpeg_set_defaults(&out);
    jpeg_set_colorspace(&out, JCS_CMYK);
    jpeg_set_quality(&out, 95, TRUE);
    jpeg_start_compress(&out, TRUE);
    std::vector<JSAMPLE> row(in.output_width * 4);
    JSAMPROW rows[] = {row.data()};
    // jpeg_read_scanlines advances output_scanline, which ends the loop. One row is enough as a
    // buffer because each is written before the next is read.
    while (in.output_scanline < in.output_height) {
        jpeg_read_scanlines(&in, rows, 1);
        jpeg_write_scanlines(&out, rows, 1);
    }
    // Finishing writes out the last coded data and the end marker, so it must come before the
    // compressor is destroyed and the file closed.
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::fclose(source);
    std::fclose(target);
}

J_COLOR_SPACE fileColourSpace(const std::string& path) {
    jpeg_decompress_struct in{};
    jpeg_error_mgr errors{};
    in.err = jpeg_std_error(&errors);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_create_decompress(&in);
    jpeg_stdio_src(&in, file);
    jpeg_read_header(&in, TRUE);
    // The space of the stored samples, known once the header is read. It tells YCCK from plain
    // CMYK, which both decode to four channels.
    const J_COLOR_SPACE space = in.jpeg_color_space;
    jpeg_destroy_decompress(&in);
    std::fclose(file);
    return space;
}

// How far a decoded picture's colours are from the full-colour truth: the
// mean error per sample, and the worst error of an 8 x 8 block's mean (the
// dithering trades exact pixels for right averages).
struct ColourError {
    double perSample = 0;
    double worstBlock = 0;
};

ColourError colourError(const Slide& slide, const Bmp& truth) {
    ColourError error;
    // Whole blocks only; up to seven columns and rows at the edges are left out. The slide must be
    // at least as large as truth, and truth at least 8 x 8, or the final division has no samples
    // to divide by.
    for (int by = 0; by < truth.height / 8; ++by) {
        for (int bx = 0; bx < truth.width / 8; ++bx) {
            // First index: 0 for the colours shown, 1 for the true ones. Second index: blue,
            // green, red.
            int sums[2][3] = {};
            for (int y = by * 8; y < by * 8 + 8; ++y) {
                for (int x = bx * 8; x < bx * 8 + 8; ++x) {
                    const RGBQUAD& shown = slide.record->colourTable[slide.row(y)[x]];
                    const std::uint8_t* real = truth.row(y) + x * 3;  // blue, green, red
                    const int got[3] = {shown.rgbBlue, shown.rgbGreen, shown.rgbRed};
                    for (int c = 0; c < 3; ++c) {
                        sums[0][c] += got[c];
                        sums[1][c] += real[c];
                        // Absolute differences add up here, whereas in the block sums errors of
                        // opposite sign cancel. A well dithered picture can thus score badly per
                        // sample and still have a small block error.
                        error.perSample += std::abs(got[c] - real[c]);
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                // A block has 64 samples per channel, so sums that differ by 128 mean an average
                // that is off by 2.
                error.worstBlock = std::max(error.worstBlock, std::abs(sums[0][c] - sums[1][c]) / 64.0);
            }
        }
    }
    error.perSample /= (truth.width / 8 * 8) * (truth.height / 8 * 8) * 3.0;
    return error;
}

TEST_F(DecoderTest, CmykPicturesShowTheirTrueColours) {
    const std::string plain = temporaryFile("cmyk.jpg");
    writePlainCmykCopy(media("ycck.jpg"), plain);
    // Makes sure the two files really take different routes through the library; otherwise the
    // second would test nothing new.
    ASSERT_EQ(fileColourSpace(media("ycck.jpg")), JCS_YCCK);
    ASSERT_EQ(fileColourSpace(plain), JCS_CMYK);
    // The RGB photo the CMYK pictures were made from, in full colour, and as
    // the library's own quantiser shows it: the yardstick.
    const Bmp truth = readBmp(media("cmyksource.full.bmp"));
    ASSERT_EQ(truth.bitCount, 24);
    Slide rgb(media("cmyksource.jpg"));
    ASSERT_EQ(rgb.decode(), 1);
    const ColourError yardstick = colourError(rgb, truth);

    for (const std::string& path : {media("ycck.jpg"), plain}) {
        SCOPED_TRACE(path);
        Slide slide(path);
        ASSERT_EQ(slide.decode(), 1);
        ASSERT_EQ(slide->pictureHeader.biWidth, truth.width);
        ASSERT_EQ(slide->pictureHeader.biHeight, truth.height);
        EXPECT_EQ(slide->pictureHeader.biClrUsed, 236u);
        EXPECT_EQ(slide->pixelsSize, 640 * 480);
        ASSERT_NE(slide->picturePalette, nullptr);
        EXPECT_TRUE(recordedMessageBoxes().empty());
        int distinct = 0;
        // Counts the entries that are not black, not the different colours. More than 200 shows
        // that the palette is well used rather than mostly tail.
        for (int i = 0; i < 256; ++i)
            distinct += !sameEntry(slide->colourTable[i], RGBQUAD{0, 0, 0, 0});
        EXPECT_GT(distinct, 200);

        // The CMYK copies carry their own compression loss on top.
        const ColourError error = colourError(slide, truth);
        // The limit follows what quantising alone costs on this photo: a yardstick of 6 allows up
        // to 10 per sample. The fixed part keeps the limit reasonable when the yardstick is very
        // small.
        EXPECT_LT(error.perSample, yardstick.perSample * 1.5 + 1) << yardstick.perSample;
        EXPECT_LT(error.worstBlock, yardstick.worstBlock * 1.5 + 4) << yardstick.worstBlock;
    }
    fs::remove(plain);
}

TEST_F(DecoderTest, TruncatedCmykPictureWarnsOnce) {
    std::vector<std::uint8_t> bytes = readFile(media("ycck.jpg"));
    bytes.resize(bytes.size() / 2);
    const std::string path = temporaryFile("truncated.jpg");
    writeFile(path, bytes);
    Slide slide(path);
    ::testing::internal::CaptureStderr();
    const int result = slide.decode();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    // Compared for equality, not searched: a CMYK picture is decoded twice, and both passes run
    // into the missing half, but the warning may appear only once.
    EXPECT_EQ(errors, "Premature end of JPEG file\n");
    EXPECT_TRUE(recordedMessageBoxes().empty());
    fs::remove(path);
}

TEST(MakePaletteTest, EntryCountFollowsBitCountAndColoursUsed) {
    struct Case {
        WORD bitCount;
        DWORD colorsUsed;
        int entries;  // 0: no palette
    };
    // Without a declared count the palette has 2 to the power of the bit count: 256, 16 or 2
    // entries. A declared count matters at 8 bits, where 236 gives 236, but not at 4 bits, where 3
    // still gives 16. Pictures of 24 and 32 bits have no palette.
    for (const Case& c : {Case{8, 0, 256}, Case{8, 236, 236}, Case{4, 0, 16}, Case{4, 3, 16}, Case{1, 0, 2},
                          Case{24, 0, 0}, Case{32, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.bitCount << " bits, " << c.colorsUsed << " used");
        SlideRecord slide{};
        slide.pictureHeader.biSize = 40;
        slide.pictureHeader.biBitCount = c.bitCount;
        slide.pictureHeader.biClrUsed = c.colorsUsed;
        // The three channels run differently, so a palette with red and blue exchanged cannot
        // match.
        for (int i = 0; i < 256; ++i) {
            slide.colourTable[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i),
                                    static_cast<BYTE>(i / 2), 0};
        }
        slide.colourTable[5] = {50, 100, 200, 0};
        HPALETTE palette = makePalette(pictureInfo(slide));
        if (!c.entries) {
            EXPECT_EQ(palette, nullptr);
            continue;
        }
        ASSERT_NE(palette, nullptr);
        const std::vector<PALETTEENTRY> entries = paletteEntries(palette);
        ASSERT_EQ(entries.size(), static_cast<std::size_t>(c.entries));
        for (int i = 0; i < c.entries; ++i) {
            const RGBQUAD& table = slide.colourTable[i];
            EXPECT_EQ(entries[i].peRed, table.rgbRed) << i;
            EXPECT_EQ(entries[i].peGreen, table.rgbGreen) << i;
            EXPECT_EQ(entries[i].peBlue, table.rgbBlue) << i;
            EXPECT_EQ(entries[i].peFlags, 0) << i;
        }
        if (c.entries > 5) {
            EXPECT_EQ(entries[5].peRed, 200);
            EXPECT_EQ(entries[5].peGreen, 100);
            EXPECT_EQ(entries[5].peBlue, 50);
        }
        // Needed on each round that made a palette: this plain SlideRecord has no destructor here
        // to release it.
        DeleteObject(palette);
    }
}

TEST_F(DecoderTest, DecodeCommandWritesThePictureAsInMemory) {
    const std::string output = temporaryFile("out.bmp");
    const std::string errors = temporaryFile("errors.txt");
    const std::string command = std::string(VELLUMINE_SHOW_TOOL) + " decode " + media("crop101x75.jpg") +
                                " -o " + output + " 2>" + errors;
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(errors).size();
    const std::vector<std::uint8_t> file = readFile(output);
    // 14 + 40 + 1024 + 104 x 75 = 8878 bytes. The file holds the 75 real rows without the rounding
    // row, though its header keeps the in-memory size of 7904 = 104 x 76.
    EXPECT_EQ(file.size(), 14u + 40 + 1024 + 104 * 75);
    EXPECT_EQ(le32(file, 10), 1078u);
    EXPECT_EQ(le32(file, 2), file.size());
    const Bmp written = readBmp(output);
    const Bmp reference = readBmp(media("crop101x75.djpeg.bmp"));
    EXPECT_EQ(written.width, 101);
    EXPECT_EQ(written.height, 75);
    EXPECT_EQ(written.sizeImage, 7904u);
    EXPECT_EQ(written.colorsUsed, 236u);
    EXPECT_EQ(le32(file, 38), 3000u);
    ASSERT_EQ(written.table.size(), 256u);
    for (std::uint32_t i = 0; i < 256; ++i)
        EXPECT_TRUE(sameEntry(written.table[i], reference.table[i])) << i;
    for (int r = 0; r < 75; ++r)
        EXPECT_EQ(std::memcmp(written.row(r), reference.row(r), 101), 0) << r;
    // Removed before the failing run, so the check at the end proves that a failed decode creates
    // no output file.
    fs::remove(output);

    const std::string failing = std::string(VELLUMINE_SHOW_TOOL) + " decode " + media("bitmap.jpg") + " -o " +
                                output + " 2>" + errors;
    EXPECT_NE(std::system(failing.c_str()), 0);
    const std::vector<std::uint8_t> message = readFile(errors);
    EXPECT_NE(std::string(message.begin(), message.end())
                  .find("JPEG error: Not a JPEG file: starts with 0x42 0x4d"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(output));
    fs::remove(errors);
}
}  // namespace

namespace {

// What a decode said and decided: everything a check must have in common
// with the whole decode it stands for.
struct Outcome {
    int result = 0;
    bool rowsMade = false;
    std::vector<std::string> said;  // "caption: text", or the standard error text
    LONG width = 0;
    LONG height = 0;
    DWORD sizeImage = 0;
    std::int32_t pixelsSize = 0;
    // Compares every field, and the messages in order, so a new field joins the comparison by
    // itself.
    bool operator==(const Outcome&) const = default;
};

// Lets the test framework print both outcomes in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << "result " << o.result << ", rows " << o.rowsMade << ", " << o.width << " x " << o.height
        << ", size " << o.pixelsSize << "/" << o.sizeImage << ", said:";
    for (const std::string& line : o.said)
        out << " [" << line << "]";
    return out;
}

Outcome decodeTo(const std::string& path, DecodeDepth depth, std::uint64_t budget) {
    Slide slide(path);
    DecoderMessages said{};
    // The budget is the number of pixel bytes the decode may use; it is passed by pointer, so it
    // has to outlive the call.
    const PixelCharge charge{budget};
    Outcome outcome;
    outcome.result = decodePictureQuietly(*slide.record, said, &charge, depth);
    outcome.rowsMade = said.rowsMade;
    for (int i = 0; i < said.count; ++i) {
        const DecoderMessage& message = said.messages[i];
        // A message without a caption is one meant for standard error; with a caption it would
        // have been a message box.
        outcome.said.push_back(message.caption ? std::string(message.caption) + ": " + message.text
                                               : std::string(message.text));
    }
    outcome.width = slide->pictureHeader.biWidth;
    outcome.height = slide->pictureHeader.biHeight;
    outcome.sizeImage = slide->pictureHeader.biSizeImage;
    outcome.pixelsSize = slide->pixelsSize;
    // Only a whole decode promises a buffer exactly when it says rows were made, so a check is not
    // held to this.
    if (depth == DecodeDepth::whole) {
        EXPECT_EQ(slide->pixels != nullptr, said.rowsMade);
    }
    return outcome;
}

// Where the entropy-coded data of the first scan begins.
std::size_t scanDataStart(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 2; at + 3 < bytes.size(); ++at) {
        // The two bytes after the marker give the length of the scan header, counting themselves,
        // high byte first. A length of 12 puts the data 14 bytes after the marker. Without a scan
        // the file's size is returned, which leaves nothing to corrupt.
        if (bytes[at] == 0xFF && bytes[at + 1] == 0xDA)
            return at + 2 + (std::size_t{bytes[at + 2]} << 8 | bytes[at + 3]);
    }
    return bytes.size();
}

// A copy whose frame header (baseline, extended or progressive) claims
// width x height.
std::vector<std::uint8_t> claimingSize(std::vector<std::uint8_t> bytes, int width, int height) {
    for (std::size_t at = 2; at + 9 < bytes.size(); ++at) {
        if (bytes[at] == 0xFF && bytes[at + 1] >= 0xC0 && bytes[at + 1] <= 0xC2) {
            // Height comes before width, high byte first: 20000 is stored as 78 and 32. The bytes
            // are a copy, and come back unchanged if no such frame header is found.
            bytes[at + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[at + 6] = static_cast<std::uint8_t>(height);
            bytes[at + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[at + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return bytes;
}

}  // namespace

// A check stands for a whole decode: on every picture of the decoder's tests
// and on copies of them cut short at ten places, with bytes of their coded
// data changed at random, with a second frame header after the data, and
// claiming sizes that the budget, the pixel buffer's limit or the library's
// memory cap refuse, both say the same things in the same order, decide the
// same about the rows and give the same header, under a budget that holds the
// picture and under one a byte too small for it.
TEST_F(DecoderTest, ACheckSaysWhatTheWholeDecodeSays) {
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(media("")))
        if (entry.path().extension() == ".jpg")
            sources.push_back(entry.path().string());
    // Directory order is not fixed. Sorting makes the random numbers fall on the same pictures in
    // every run, so a failing case can be repeated.
    std::sort(sources.begin(), sources.end());
    ASSERT_GE(sources.size(), 20u);

    std::vector<std::string> cases;
    // A fixed seed, with an engine whose sequence the C++ standard lays down.
    std::minstd_rand random(23);
    auto add = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        cases.push_back(temporaryFile(name));
        writeFile(cases.back(), bytes);
    };
    for (const std::string& source : sources) {
        const std::vector<std::uint8_t> bytes = readFile(source);
        const std::string stem = fs::path(source).stem().string();
        cases.push_back(source);
        // Cuts at 1/11 to 10/11 of the length, so neither an empty nor a whole file comes out for
        // any picture of normal size.
        for (int cut = 1; cut <= 10; ++cut)
            add(stem + "-cut" + std::to_string(cut) + ".jpg",
                std::vector<std::uint8_t>(bytes.begin(),
                                          bytes.begin() + static_cast<long>(bytes.size() * cut / 11)));
        const std::size_t data = scanDataStart(bytes);
        for (int variant = 0; variant < 8 && data + 4 < bytes.size(); ++variant) {
            std::vector<std::uint8_t> corrupt = bytes;
            // One to four changed bytes, each number used by two variants. The last two bytes are
            // spared, so a complete file keeps its end marker.
            for (int change = 0; change <= variant % 4; ++change)
                corrupt[data + random() % (bytes.size() - 2 - data)] = static_cast<std::uint8_t>(random());
            add(stem + "-corrupt" + std::to_string(variant) + ".jpg", corrupt);
        }
        if (bytes.size() > 4) {
            // The last two bytes, the end marker of a complete file, are dropped first; the reader
            // would otherwise stop before it met the second frame header.
            std::vector<std::uint8_t> twoFrames(bytes.begin(), bytes.end() - 2);
            const std::uint8_t frame[] = {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0xFF, 0xD9};
            twoFrames.insert(twoFrames.end(), std::begin(frame), std::end(frame));
            add(stem + "-twoframes.jpg", twoFrames);
        }
    }
    // Sizes the pixel buffer's limit refuses, and 20000 x 20000 in colour,
    // whose whole decode the library's memory cap refuses but whose check
    // alone it would not.
    for (const char* stem : {"crop101x75", "greyscale101x75", "ycck", "progressive420", "arithmetic"}) {
        const std::vector<std::uint8_t> bytes = readFile(media(std::string(stem) + ".jpg"));
        add(std::string(stem) + "-64250.jpg", claimingSize(bytes, 64250, 64250));
        // 20000 x 20000 is 400 million bytes, which the 32-bit size can hold. The two pictures
        // left out do not need the library's whole-picture buffers, so the memory cap would not
        // spare the test a very long decode.
        if (std::string(stem) != "greyscale101x75" && std::string(stem) != "ycck")
            add(std::string(stem) + "-20000.jpg", claimingSize(bytes, 20000, 20000));
    }
    add("ycck-4000-cut.jpg", [&] {
        std::vector<std::uint8_t> bytes = claimingSize(readFile(media("ycck.jpg")), 4000, 3000);
        bytes.resize(bytes.size() / 2);
        return bytes;
    }());

    // About a million million bytes, more than any 32-bit pixel size, so under this budget only
    // the other limits can refuse.
    const std::uint64_t ample = std::uint64_t{1} << 40;
    // Tallies of what the cases reached. The comparisons would also pass if every picture simply
    // decoded in silence, so the minimums at the end guard the test's own worth.
    int spoke = 0, refused = 0, warned = 0, failed = 0;
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const Outcome whole = decodeTo(path, DecodeDepth::whole, ample);
        EXPECT_EQ(decodeTo(path, DecodeDepth::check, ample), whole);
        // Only a picture that got its rows has a size worth undercutting: 7904 bytes are tried
        // again with a budget of 7903.
        if (whole.pixelsSize > 0 && whole.rowsMade) {
            const std::uint64_t tight = static_cast<std::uint64_t>(whole.pixelsSize) - 1;
            const Outcome wholeTight = decodeTo(path, DecodeDepth::whole, tight);
            EXPECT_EQ(decodeTo(path, DecodeDepth::check, tight), wholeTight);
            refused += !wholeTight.rowsMade;
        }
        spoke += whole.said.empty() ? 0 : 1;
        warned += whole.result == 1 && !whole.said.empty();
        failed += whole.result == 0;
    }
    // The cases reach every kind of outcome.
    EXPECT_GT(warned, 20);
    EXPECT_GT(failed, 20);
    EXPECT_GT(refused, 100);
    EXPECT_GT(spoke, 100);
    // The list also holds the source pictures themselves, so only paths that begin with the
    // temporary directory may be deleted.
    for (const std::string& path : cases)
        if (path.rfind(temporary.string(), 0) == 0)
            fs::remove(path);
}
