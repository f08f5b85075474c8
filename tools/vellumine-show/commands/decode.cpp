// vellumine-show decode: decodes a JPEG picture as a slide's picture is
// decoded and writes the result as a Windows BMP, exactly as it is in memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "picture/decoder.h"
#include "platform/linux/user/messagebox.h"
#include "platform/winapi.h"

namespace {
// Low byte first, the order a BMP file has, whatever the byte order of the machine.
void putWord(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putLong(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The picture's rows as the file holds them: stride x height (the spare rows
// of the buffer are left out).
std::uint32_t rowBytesOf(const BITMAPINFOHEADER& header) {
    // One byte a pixel, each row filled up to a multiple of four as BMP requires: a width of 5
    // gives (5 + 3) & ~3 = 8 bytes, a width of 8 stays 8.
    const std::uint32_t stride = (static_cast<std::uint32_t>(header.biWidth) + 3) & ~3u;
    return stride * static_cast<std::uint32_t>(header.biHeight);
}

// The file header, then pictureHeader and all 256 colourTable entries as they
// stand; the rows follow straight from the slide's buffer, with no copy.
std::vector<std::uint8_t> bitmapHeader(const SlideRecord& slide) {
    const BITMAPINFOHEADER& header = slide.pictureHeader;
    const std::uint32_t rowBytes = rowBytesOf(header);
    // File header, picture header and colour table: 14 + 40 + 1024 = 1078 bytes, which is where
    // the rows begin. The fields put below must add up to this number, or readers would look for
    // the pixels in the wrong place.
    const std::uint32_t offset = 14 + 40 + 256 * 4;
    std::vector<std::uint8_t> out;
    out.reserve(offset);
    putWord(out, 0x4D42);  // "BM"
    putLong(out, offset + rowBytes);
    // Two reserved words, zero in a BMP file.
    putWord(out, 0);
    putWord(out, 0);
    putLong(out, offset);
    putLong(out, header.biSize);
    putLong(out, static_cast<std::uint32_t>(header.biWidth));
    putLong(out, static_cast<std::uint32_t>(header.biHeight));
    putWord(out, header.biPlanes);
    putWord(out, header.biBitCount);
    putLong(out, header.biCompression);
    putLong(out, header.biSizeImage);
    putLong(out, static_cast<std::uint32_t>(header.biXPelsPerMeter));
    putLong(out, static_cast<std::uint32_t>(header.biYPelsPerMeter));
    putLong(out, header.biClrUsed);
    putLong(out, header.biClrImportant);
    for (const RGBQUAD& entry : slide.colourTable) {
        out.insert(out.end(), {entry.rgbBlue, entry.rgbGreen, entry.rgbRed, entry.rgbReserved});
    }
    return out;
}

// Returns 2 for wrong arguments, 1 when the picture is not decoded or the bitmap not written, and
// 0 otherwise. From the decoding on, all paths lead through the release of palette and pixels at
// the end.
int runDecode(const std::vector<std::string>& arguments) {
    if (arguments.size() != 3 || arguments[1] != "-o") {
        std::fprintf(stderr, "usage: vellumine-show decode PICTURE.jpg -o OUT.bmp\n");
        return 2;
    }
    const std::string& picture = arguments[0];
    const std::string& output = arguments[2];
    auto slide = std::make_unique<SlideRecord>();
    // A path as long as the field is refused as well, since the copy below takes the terminating
    // zero along.
    if (picture.size() >= sizeof slide->mediaPath) {
        std::fprintf(stderr, "vellumine-show: path too long: %s\n", picture.c_str());
        return 1;
    }
    std::memcpy(slide->mediaPath, picture.c_str(), picture.size() + 1);

    // The decoder's message boxes become lines on standard error.
    setMessageBoxMode(MessageBoxMode::standardError);
    const int decoded = decodePicture(*slide);
    int status = 0;
    if (!decoded) {
        std::fprintf(stderr, "vellumine-show: %s was not decoded\n", picture.c_str());
        status = 1;
    } else {
        const std::vector<std::uint8_t> header = bitmapHeader(*slide);
        const std::uint32_t rowBytes = rowBytesOf(slide->pictureHeader);
        std::FILE* file = std::fopen(output.c_str(), "wb");
        // The header must go in whole before the rows are tried; a file that did not open or a
        // short write makes this false.
        const bool written = file && std::fwrite(header.data(), 1, header.size(), file) == header.size() &&
                             std::fwrite(slide->pixels, 1, rowBytes, file) == rowBytes;
        // Buffered bytes may reach the disk only at the close, so a full disk can show up here
        // after both writes seemed to succeed.
        if (file && std::fclose(file) != 0)
            status = 1;
        if (!written || status) {
            std::fprintf(stderr, "vellumine-show: cannot write %s\n", output.c_str());
            std::remove(output.c_str());
            status = 1;
        }
    }
    // This function releases what the decoder put into the record, also after a failed decoding. A
    // pixelsSize of 0 means there is no buffer to free.
    if (slide->picturePalette)
        DeleteObject(slide->picturePalette);
    if (slide->pixelsSize)
        std::free(slide->pixels);
    return status;
}

const char* const help =
    "Decodes a JPEG picture as the player decodes a slide (its message boxes\n"
    "printed to standard error) and writes the result as a Windows BMP file,\n"
    "exactly as it is held in memory: the header, the colour table when there\n"
    "is one, and the rows.\n"
    "\n"
    "  -o OUT.bmp              the bitmap to write\n";

const CommandRegistration registration{"decode", "PICTURE.jpg -o OUT.bmp", help, runDecode};
}  // namespace
