// Device-independent bitmaps: reading a DIB's rows and colour table into a
// frame buffer, for CreateDIBitmap and StretchDIBits.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/linux/gdi/drawing.h"
#include "platform/linux/gdi/pixels.h"

namespace platform {

namespace {

// Reads a BI_RGB device-independent bitmap into a surface of its size, rows
// top-down whatever the DIB's orientation. Colour tables are RGBQUADs, or
// with DIB_PAL_COLORS indices into the context's palette.
bool readDib(const BITMAPINFO* info, const void* bits, UINT usage, const Dc* dc, Surface& out) {
    // All the checks down to the resize run before out is touched, so a rejected DIB leaves the
    // caller's surface as it was.
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int depth = header.biBitCount;
    // A negative height is allowed and means top-down rows, while a negative width is refused.
    // biSize must cover at least the plain header because it is used below as the offset of the
    // colour table.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biCompression != BI_RGB)
        return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return false;
    // INT32_MIN has no positive counterpart in an int, so std::abs below would overflow on it.
    if (header.biHeight == INT32_MIN)
        return false;
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    const bool bottomUp = header.biHeight > 0;

    std::vector<std::uint32_t> table;
    if (depth <= 8) {
        const std::size_t entries = 1u << depth;
        // A biClrUsed of zero means a full table, and a larger count than the depth can index is
        // capped. At depth 4, for example, 0 and 20 both read 16 entries, while 10 reads ten and
        // leaves the last six black.
        const std::size_t used = header.biClrUsed && header.biClrUsed < entries ? header.biClrUsed : entries;
        const auto* colours = reinterpret_cast<const BYTE*>(info) + header.biSize;
        // The table has an entry for every value a pixel can hold, so the lookups below need no
        // range check even when the DIB supplies fewer colours.
        table.assign(entries, 0u);
        for (std::size_t i = 0; i < used; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                // Copied bytewise because the table's position depends on biSize and need not be
                // aligned for a WORD.
                std::memcpy(&index, colours + 2 * i, sizeof index);
                const Palette* palette = dc ? dc->palette : nullptr;
                // Without a context, or with an index past the palette's end, the entry keeps its
                // black.
                if (palette && index < palette->entries.size()) {
                    const PALETTEENTRY& e = palette->entries[index];
                    table[i] = (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
                }
            } else {
                const BYTE* quad = colours + 4 * i;
                // An RGBQUAD is stored blue, green, red, and the surface wants 0x00RRGGBB.
                table[i] = (std::uint32_t{quad[2]} << 16) | (std::uint32_t{quad[1]} << 8) | quad[0];
            }
        }
    } else if (usage != DIB_RGB_COLORS) {
        // Depths above 8 carry their colours in the pixels, so palette indices have no meaning for
        // them.
        return false;
    }

    try {
        out.resize(width, height);
    } catch (const std::bad_alloc&) {
        // Surface::resize has already stored the new width and height when the allocation throws,
        // so the caller must discard out after this failure.
        return false;
    }
    // Each stored row is padded to a multiple of four bytes. A 24-bit row 5 pixels wide has 120
    // bits, and (120 + 31) / 32 = 4 words gives 16 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(width) * depth + 31) / 32) * 4;
    const auto* data = static_cast<const BYTE*>(bits);
    // Fills rows begin to end - 1. Each output row depends on one input row alone, so bands can be
    // handled in any order. The locals are captured by reference, so it may run only while readDib
    // has not returned.
    const auto readRows = [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            // For a bottom-up DIB of height 3, output row 0 reads stored row 2 and output row 2
            // reads stored row 0.
            const BYTE* in = data + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
            std::uint32_t* row = out.row(y);
            switch (depth) {
                case 8:
                    for (int x = 0; x < width; ++x)
                        row[x] = table[in[x]];
                    break;
                case 1:
                case 4: {
                    const int perByte = 8 / depth;
                    const unsigned mask = (1u << depth) - 1;
                    for (int x = 0; x < width; ++x) {
                        // The leftmost pixel sits in the highest bits of its byte. At depth 4 the
                        // shifts are 4 then 0, and at depth 1 they run from 7 down to 0.
                        const int shift = 8 - depth * (x % perByte + 1);
                        row[x] = table[(in[x / perByte] >> shift) & mask];
                    }
                    break;
                }
                case 16:
                    for (int x = 0; x < width; ++x) {
                        const unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
                        const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                        // Five bits widen to eight by repeating the top bits at the bottom, so
                        // that 0 stays 0, 16 becomes 132 and 31 becomes a full 255. The highest
                        // bit of the 16 is ignored.
                        row[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
                                 ((b << 3) | (b >> 2));
                    }
                    break;
                case 24:
                    for (int x = 0; x < width; ++x)
                        row[x] = (std::uint32_t{in[3 * x + 2]} << 16) | (std::uint32_t{in[3 * x + 1]} << 8) |
                                 in[3 * x];
                    break;
                case 32:
                    // The fourth byte of each pixel is dropped, which leaves the top byte of the
                    // surface's pixel zero.
                    for (int x = 0; x < width; ++x)
                        row[x] = (std::uint32_t{in[4 * x + 2]} << 16) | (std::uint32_t{in[4 * x + 1]} << 8) |
                                 in[4 * x];
                    break;
            }
        }
    };
    forEachBand(height, static_cast<long long>(width) * height, readRows);
    return true;
}

}  // namespace

}  // namespace platform

using namespace platform;

HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
    if (!header || (dc && !liveDc(dc)))
        return nullptr;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)
        return nullptr;
    // Widened before taking the absolute value, so the lowest int is handled too, and the product
    // below cannot overflow a long long.
    const long long width = header->biWidth, height = std::llabs(static_cast<long long>(header->biHeight));
    if (width <= 0 || height == 0 || width * height > maximumPixels)
        return nullptr;
    Surface image;
    // The header argument sizes the bitmap, but the bits are described by info, whose own size
    // therefore has to pass the pixel limit before readDib allocates for it.
    if (init & CBM_INIT) {
        if (!info || std::llabs(static_cast<long long>(info->bmiHeader.biWidth)) *
                             std::llabs(static_cast<long long>(info->bmiHeader.biHeight)) >
                         maximumPixels)
            return nullptr;
        if (!readDib(info, bits, usage, liveDc(dc), image))
            return nullptr;
    }
    Bitmap* bitmap = createBitmap(static_cast<int>(width), static_cast<int>(height));
    if (!bitmap)
        return nullptr;
    // The DIB's rows go to the bitmap from its bottom up, as SetDIBits does.
    const int rows = std::min(image.height, bitmap->surface.height);
    const int columns = std::min(image.width, bitmap->surface.width);
    for (int y = 0; y < rows; ++y)
        std::memcpy(bitmap->surface.row(bitmap->surface.height - rows + y),
                    image.row(image.height - rows + y),
                    static_cast<std::size_t>(columns) * sizeof(std::uint32_t));
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(bitmap));
}

int WINAPI StretchDIBits(HDC handle, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info,
                         UINT usage, DWORD rop) {
    Dc* dc = liveDc(handle);
    if (!dc || !info || rop != SRCCOPY)
        return 0;
    // Checked before readDib, which allocates a surface of the DIB's full size even when a small
    // part of it is wanted.
    if (std::llabs(static_cast<long long>(info->bmiHeader.biWidth)) *
            std::llabs(static_cast<long long>(info->bmiHeader.biHeight)) >
        maximumPixels)
        return 0;
    Surface image;
    if (!readDib(info, bits, usage, dc, image))
        return 0;
    // A bottom-up DIB's source origin is its lower-left corner.
    const int top = info->bmiHeader.biHeight > 0 ? image.height - sourceY - sourceHeight : sourceY;
    // The image is top-down by now, so a bottom-up origin has to be turned over: with 10 rows,
    // sourceY 2 and sourceHeight 3, top is 5 and rows 5 to 7 are used.
    scaledCopy(dc, x, y, width, height, image, sourceX, top, sourceWidth, sourceHeight);
    // The count is that of the rows asked for, whatever clipping left of them.
    return std::abs(sourceHeight);
}
