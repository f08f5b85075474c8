// The software GDI: drawing contexts, bitmaps, brushes, regions and palettes
// as real objects, and what each drawing call means (clipping to the bitmap
// and clip region, source clipping, Windows' stretch mapping and mirroring).
// The pixel work itself is done by the loops of pixels.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/linux/host/host.h"
#include "platform/linux/internal.h"
#include "platform/linux/gdi/pixels.h"

namespace platform {

void Surface::resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    pixels.assign(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight), 0u);
    dirty = {0, 0, 0, 0};
}

void Surface::markDirty(const RECT& area) {
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    if (dirty.left >= dirty.right || dirty.top >= dirty.bottom) {
        dirty = area;
        return;
    }
    dirty.left = std::min(dirty.left, area.left);
    dirty.top = std::min(dirty.top, area.top);
    dirty.right = std::max(dirty.right, area.right);
    dirty.bottom = std::max(dirty.bottom, area.bottom);
}

namespace {

// Never destroyed: as on Windows, objects a program still holds at its end
// (the show's palettes) are the system's to reclaim, and stay reachable here
// for the leak checker. gdiObjectCounts is the check for objects a program
// loses while it runs.
std::unordered_set<const GdiObject*>& liveObjects() {
    static auto& objects = *new std::unordered_set<const GdiObject*>;
    return objects;
}

template <class T>
T* live(const void* handle, ObjectKind kind) {
    auto* object = static_cast<const GdiObject*>(handle);
    if (!handle || !liveObjects().count(object) || object->kind != kind)
        return nullptr;
    return static_cast<T*>(const_cast<GdiObject*>(object));
}

GdiObject* liveAny(const void* handle) {
    auto* object = static_cast<const GdiObject*>(handle);
    if (!handle || !liveObjects().count(object))
        return nullptr;
    return const_cast<GdiObject*>(object);
}

template <class T>
T* track(T* object) {
    liveObjects().insert(object);
    return object;
}

void destroy(GdiObject* object) {
    liveObjects().erase(object);
    delete object;
}

void select(GdiObject* object) {
    if (object)
        ++object->selections;
}

void deselect(GdiObject* object) {
    if (!object)
        return;
    --object->selections;
    if (object->selections == 0 && object->deletePending && !object->stock)
        destroy(object);
}

std::uint32_t pixelOf(COLORREF colour) {
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

Brush* stockBrush(int index) {
    static Brush* brushes[6] = {};
    static const COLORREF colours[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                        RGB(64, 64, 64),    RGB(0, 0, 0),       RGB(0, 0, 0)};
    if (!brushes[index]) {
        auto* brush = new Brush;
        brush->stock = true;
        brush->pixel = pixelOf(colours[index]);
        brush->hollow = index == NULL_BRUSH;
        brushes[index] = track(brush);
    }
    return brushes[index];
}

Palette* defaultPalette() {
    static Palette* palette = nullptr;
    if (!palette) {
        static const BYTE colours[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        palette = new Palette;
        palette->stock = true;
        for (const auto& c : colours)
            palette->entries.push_back({c[0], c[1], c[2], 0});
        track(palette);
    }
    return palette;
}

Bitmap* defaultBitmap() {
    static Bitmap* bitmap = nullptr;
    if (!bitmap) {
        bitmap = new Bitmap;
        bitmap->stock = true;
        bitmap->surface.resize(1, 1);
        track(bitmap);
    }
    return bitmap;
}

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom)
        return {0, 0, 0, 0};
    return r;
}

bool isEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// Where drawing on the context may land: its surface, cut by the clip region.
RECT drawBounds(const Dc* dc, const Surface& surface) {
    RECT bounds{0, 0, surface.width, surface.height};
    if (dc->clipped)
        bounds = intersect(bounds, dc->clip);
    return bounds;
}

Dc* newDc() {
    auto* dc = new Dc;
    dc->brush = stockBrush(WHITE_BRUSH);
    dc->palette = defaultPalette();
    select(dc->brush);
    select(dc->palette);
    return dc;
}

// One axis of a scaled copy. Destination pixel i of the |dstLength| in the
// copy's own order sits at dstStart + i * sign(dstLength), source pixel j at
// srcStart + j * sign(srcLength), which is how a negative size mirrors.
struct Axis {
    int dstStart, dstLength, srcStart, srcLength;
    int dstLow, dstHigh, srcLow, srcHigh;  // visible device ranges, exclusive ends
};

int sign(int value) {
    return value < 0 ? -1 : 1;
}

// The indices i whose destination pixel is visible.
void visibleIndices(int start, int length, int low, int high, long long& first, long long& last) {
    const long long n = std::llabs(static_cast<long long>(length));
    if (length > 0) {
        first = std::max<long long>(0, static_cast<long long>(low) - start);
        last = std::min<long long>(n, static_cast<long long>(high) - start);
    } else {
        first = std::max<long long>(0, static_cast<long long>(start) - high + 1);
        last = std::min<long long>(n, static_cast<long long>(start) - low + 1);
    }
}

// The source indices j that are visible, as [first, last).
void visibleSources(const Axis& a, long long& first, long long& last) {
    visibleIndices(a.srcStart, a.srcLength, a.srcLow, a.srcHigh, first, last);
}

// Nearest sampling as Windows maps it: growing, destination pixel i takes the
// source pixel under its centre, ties going to the lower one; shrinking, it
// takes the first source pixel whose centre lies in it, and the merging modes
// combine every source pixel whose centre lies in it.
SampleMap sampleMap(const Axis& a) {
    SampleMap map;
    const long long n = std::llabs(static_cast<long long>(a.dstLength));
    const long long m = std::llabs(static_cast<long long>(a.srcLength));
    const int dstStep = sign(a.dstLength), srcStep = sign(a.srcLength);
    long long first, last, sourceFirst, sourceLast;
    visibleIndices(a.dstStart, a.dstLength, a.dstLow, a.dstHigh, first, last);
    visibleSources(a, sourceFirst, sourceLast);
    std::vector<int> devices;
    for (long long i = first; i < last; ++i) {
        long long lo, hi;
        if (m <= n) {
            lo = ((2 * i + 1) * m - 1) / (2 * n);
            hi = lo + 1;
        } else {
            lo = (2 * i * m + n) / (2 * n);
            hi = (2 * (i + 1) * m + n) / (2 * n);
        }
        lo = std::max(lo, sourceFirst);
        hi = std::min(hi, sourceLast);
        if (lo >= hi)
            continue;
        const int pick = static_cast<int>(a.srcStart + lo * srcStep);
        const int other = static_cast<int>(a.srcStart + (hi - 1) * srcStep);
        devices.push_back(static_cast<int>(a.dstStart + i * dstStep));
        map.pick.push_back(pick);
        map.begin.push_back(std::min(pick, other));
        map.end.push_back(std::max(pick, other) + 1);
    }
    map.count = static_cast<int>(devices.size());
    if (map.count == 0)
        return map;
    if (dstStep < 0) {
        std::reverse(map.pick.begin(), map.pick.end());
        std::reverse(map.begin.begin(), map.begin.end());
        std::reverse(map.end.begin(), map.end.end());
    }
    map.first = std::min(devices.front(), devices.back());
    return map;
}

// Area averaging: destination pixel i covers the source span
// [i * m / n, (i + 1) * m / n) and takes each source pixel by its overlap.
AreaMap areaMap(const Axis& a) {
    AreaMap map;
    const long long n = std::llabs(static_cast<long long>(a.dstLength));
    const long long m = std::llabs(static_cast<long long>(a.srcLength));
    const int dstStep = sign(a.dstLength), srcStep = sign(a.srcLength);
    long long first, last, sourceFirst, sourceLast;
    visibleIndices(a.dstStart, a.dstLength, a.dstLow, a.dstHigh, first, last);
    visibleSources(a, sourceFirst, sourceLast);

    struct Pixel {
        int device;
        std::vector<int> sources;
        std::vector<std::uint16_t> weights;
    };
    std::vector<Pixel> pixels;
    std::vector<long long> overlaps;
    for (long long i = first; i < last; ++i) {
        const long long spanLow = i * m, spanHigh = (i + 1) * m;  // in units of 1/n source pixel
        const long long jLow = std::max(spanLow / n, sourceFirst);
        const long long jHigh = std::min((spanHigh - 1) / n + 1, sourceLast);
        if (jLow >= jHigh)
            continue;
        Pixel pixel{static_cast<int>(a.dstStart + i * dstStep), {}, {}};
        overlaps.clear();
        long long total = 0;
        for (long long j = jLow; j < jHigh; ++j) {
            const long long overlap = std::min(spanHigh, (j + 1) * n) - std::max(spanLow, j * n);
            overlaps.push_back(overlap);
            total += overlap;
        }
        long long given = 0;
        for (std::size_t k = 0; k < overlaps.size(); ++k) {
            long long weight = k + 1 == overlaps.size() ? 4096 - given : overlaps[k] * 4096 / total;
            given += weight;
            if (weight == 0)
                continue;
            pixel.sources.push_back(
                static_cast<int>(a.srcStart + (jLow + static_cast<long long>(k)) * srcStep));
            pixel.weights.push_back(static_cast<std::uint16_t>(weight));
        }
        pixels.push_back(std::move(pixel));
    }
    if (dstStep < 0)
        std::reverse(pixels.begin(), pixels.end());
    map.count = static_cast<int>(pixels.size());
    map.tapBegin.push_back(0);
    for (const Pixel& pixel : pixels) {
        map.tapSource.insert(map.tapSource.end(), pixel.sources.begin(), pixel.sources.end());
        map.tapWeight.insert(map.tapWeight.end(), pixel.weights.begin(), pixel.weights.end());
        map.tapBegin.push_back(static_cast<int>(map.tapSource.size()));
    }
    if (map.count)
        map.first = pixels.front().device;
    return map;
}

// Unscaled copy: normalise negative sizes (which then cover x + w + 1 .. x),
// clip to the destination bounds and to the source surface, then copy.
void unscaledCopy(Surface& target, const RECT& bounds, int x, int y, int width, int height,
                  const Surface& source, int sourceX, int sourceY) {
    if (width < 0) {
        x += width + 1;
        sourceX += width + 1;
        width = -width;
    }
    if (height < 0) {
        y += height + 1;
        sourceY += height + 1;
        height = -height;
    }
    RECT area = intersect(bounds, {x, y, x + width, y + height});
    RECT sourceArea =
        intersect({0, 0, source.width, source.height}, {sourceX + area.left - x, sourceY + area.top - y,
                                                        sourceX + area.right - x, sourceY + area.bottom - y});
    if (isEmpty(area) || isEmpty(sourceArea))
        return;
    const int dx = x - sourceX, dy = y - sourceY;
    area = {sourceArea.left + dx, sourceArea.top + dy, sourceArea.right + dx, sourceArea.bottom + dy};
    copyPixels(target, area.left, area.top, source, sourceArea.left, sourceArea.top, area.right - area.left,
               area.bottom - area.top);
    target.markDirty(area);
}

BOOL scaledCopy(Dc* dc, int x, int y, int width, int height, const Surface& source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight) {
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0)
        return TRUE;
    Surface* target = dcSurface(dc);
    const RECT bounds = drawBounds(dc, *target);
    if (isEmpty(bounds))
        return TRUE;
    if (width == sourceWidth && height == sourceHeight) {
        unscaledCopy(*target, bounds, x, y, width, height, source, sourceX, sourceY);
        return TRUE;
    }
    Surface copy;
    const Surface* from = &source;
    if (from == target) {
        copy.width = source.width;
        copy.height = source.height;
        copy.pixels = source.pixels;
        from = &copy;
    }
    const Axis columns{x, width, sourceX, sourceWidth, bounds.left, bounds.right, 0, from->width};
    const Axis rows{y, height, sourceY, sourceHeight, bounds.top, bounds.bottom, 0, from->height};
    if (dc->stretchMode == HALFTONE) {
        const AreaMap columnMap = areaMap(columns), rowMap = areaMap(rows);
        if (!columnMap.count || !rowMap.count)
            return TRUE;
        averagePixels(*target, *from, columnMap, rowMap);
        target->markDirty(
            {columnMap.first, rowMap.first, columnMap.first + columnMap.count, rowMap.first + rowMap.count});
        return TRUE;
    }
    const SampleMap columnMap = sampleMap(columns), rowMap = sampleMap(rows);
    if (!columnMap.count || !rowMap.count)
        return TRUE;
    const MergeRule rule = dc->stretchMode == BLACKONWHITE   ? MergeRule::all_and
                           : dc->stretchMode == WHITEONBLACK ? MergeRule::all_or
                                                             : MergeRule::first;
    stretchPixels(*target, *from, columnMap, rowMap, rule);
    target->markDirty(
        {columnMap.first, rowMap.first, columnMap.first + columnMap.count, rowMap.first + rowMap.count});
    return TRUE;
}

// Reads a BI_RGB device-independent bitmap into a surface of its size, rows
// top-down whatever the DIB's orientation. Colour tables are RGBQUADs, or
// with DIB_PAL_COLORS indices into the context's palette.
bool readDib(const BITMAPINFO* info, const void* bits, UINT usage, const Dc* dc, Surface& out) {
    if (!info || !bits)
        return false;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int depth = header.biBitCount;
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biCompression != BI_RGB)
        return false;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return false;
    if (header.biHeight == INT32_MIN)
        return false;
    const int width = header.biWidth;
    const int height = std::abs(header.biHeight);
    const bool bottomUp = header.biHeight > 0;

    std::vector<std::uint32_t> table;
    if (depth <= 8) {
        const std::size_t entries = 1u << depth;
        const std::size_t used = header.biClrUsed && header.biClrUsed < entries ? header.biClrUsed : entries;
        const auto* colours = reinterpret_cast<const BYTE*>(info) + header.biSize;
        table.assign(entries, 0u);
        for (std::size_t i = 0; i < used; ++i) {
            if (usage == DIB_PAL_COLORS) {
                WORD index;
                std::memcpy(&index, colours + 2 * i, sizeof index);
                const Palette* palette = dc ? dc->palette : nullptr;
                if (palette && index < palette->entries.size()) {
                    const PALETTEENTRY& e = palette->entries[index];
                    table[i] = (std::uint32_t{e.peRed} << 16) | (std::uint32_t{e.peGreen} << 8) | e.peBlue;
                }
            } else {
                const BYTE* quad = colours + 4 * i;
                table[i] = (std::uint32_t{quad[2]} << 16) | (std::uint32_t{quad[1]} << 8) | quad[0];
            }
        }
    } else if (usage != DIB_RGB_COLORS) {
        return false;
    }

    try {
        out.resize(width, height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t stride = ((static_cast<std::size_t>(width) * depth + 31) / 32) * 4;
    const auto* data = static_cast<const BYTE*>(bits);
    for (int y = 0; y < height; ++y) {
        const BYTE* in = data + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y);
        std::uint32_t* row = out.row(y);
        switch (depth) {
            case 1:
            case 4:
            case 8: {
                const int perByte = 8 / depth;
                const unsigned mask = (1u << depth) - 1;
                for (int x = 0; x < width; ++x) {
                    const int shift = 8 - depth * (x % perByte + 1);
                    row[x] = table[(in[x / perByte] >> shift) & mask];
                }
                break;
            }
            case 16:
                for (int x = 0; x < width; ++x) {
                    const unsigned v = in[2 * x] | (in[2 * x + 1] << 8);
                    const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                    row[x] =
                        (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
                }
                break;
            case 24:
                for (int x = 0; x < width; ++x)
                    row[x] = (std::uint32_t{in[3 * x + 2]} << 16) | (std::uint32_t{in[3 * x + 1]} << 8) |
                             in[3 * x];
                break;
            case 32:
                for (int x = 0; x < width; ++x)
                    row[x] = (std::uint32_t{in[4 * x + 2]} << 16) | (std::uint32_t{in[4 * x + 1]} << 8) |
                             in[4 * x];
                break;
        }
    }
    return true;
}

constexpr long long maximumPixels = 1ll << 28;

}  // namespace

Dc* createWindowDc(Window* window) {
    Dc* dc = newDc();
    dc->window = window;
    return track(dc);
}

void destroyWindowDc(Dc* dc) {
    if (!dc)
        return;
    deselect(dc->brush);
    deselect(dc->palette);
    destroy(dc);
}

Dc* liveDc(HDC dc) {
    return live<Dc>(dc, ObjectKind::dc);
}

Surface* dcSurface(Dc* dc) {
    if (dc->window)
        return &dc->window->frame;
    return &(dc->bitmap ? dc->bitmap : defaultBitmap())->surface;
}

GdiObjectCounts countGdiObjects() {
    GdiObjectCounts counts;
    for (const GdiObject* object : liveObjects()) {
        if (object->stock)
            continue;
        switch (object->kind) {
            case ObjectKind::dc:
                if (!static_cast<const Dc*>(object)->window)
                    ++counts.dcs;
                break;
            case ObjectKind::bitmap:
                ++counts.bitmaps;
                break;
            case ObjectKind::brush:
                ++counts.brushes;
                break;
            case ObjectKind::region:
                ++counts.regions;
                break;
            case ObjectKind::palette:
                ++counts.palettes;
                break;
        }
    }
    return counts;
}

}  // namespace platform

using namespace platform;

HDC WINAPI CreateCompatibleDC(HDC dc) {
    if (dc && !liveDc(dc))
        return nullptr;
    Dc* memory = newDc();
    memory->bitmap = defaultBitmap();
    select(memory->bitmap);
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(track(memory)));
}

BOOL WINAPI DeleteDC(HDC handle) {
    Dc* dc = liveDc(handle);
    if (!dc || dc->window)
        return FALSE;
    liveObjects().erase(dc);
    deselect(dc->bitmap);
    deselect(dc->brush);
    deselect(dc->palette);
    delete dc;
    return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (dc && !liveDc(dc))
        return nullptr;
    if (width < 0 || height < 0)
        return nullptr;
    if (width == 0 || height == 0)
        return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(defaultBitmap()));
    if (static_cast<long long>(width) * height > maximumPixels)
        return nullptr;
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap)
        return nullptr;
    try {
        bitmap->surface.resize(width, height);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(track(bitmap)));
}

HBITMAP WINAPI CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                              const BITMAPINFO* info, UINT usage) {
    if (!header || (dc && !liveDc(dc)))
        return nullptr;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)
        return nullptr;
    const long long width = header->biWidth, height = std::llabs(static_cast<long long>(header->biHeight));
    if (width <= 0 || height == 0 || width * height > maximumPixels)
        return nullptr;
    Surface image;
    if (init & CBM_INIT) {
        if (!info || std::llabs(static_cast<long long>(info->bmiHeader.biWidth)) *
                             std::llabs(static_cast<long long>(info->bmiHeader.biHeight)) >
                         maximumPixels)
            return nullptr;
        if (!readDib(info, bits, usage, liveDc(dc), image))
            return nullptr;
    }
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap)
        return nullptr;
    try {
        bitmap->surface.resize(static_cast<int>(width), static_cast<int>(height));
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    // The DIB's rows go to the bitmap from its bottom up, as SetDIBits does.
    const int rows = std::min(image.height, bitmap->surface.height);
    const int columns = std::min(image.width, bitmap->surface.width);
    for (int y = 0; y < rows; ++y)
        std::memcpy(bitmap->surface.row(bitmap->surface.height - rows + y),
                    image.row(image.height - rows + y),
                    static_cast<std::size_t>(columns) * sizeof(std::uint32_t));
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(track(bitmap)));
}

HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
    Dc* dc = liveDc(handle);
    GdiObject* item = liveAny(object);
    if (!dc || !item)
        return nullptr;
    switch (item->kind) {
        case ObjectKind::bitmap: {
            auto* bitmap = static_cast<Bitmap*>(item);
            if (dc->window || item->deletePending)
                return nullptr;
            if (!bitmap->stock && bitmap->selections > 0 && dc->bitmap != bitmap)
                return nullptr;
            Bitmap* previous = dc->bitmap;
            select(bitmap);
            dc->bitmap = bitmap;
            GdiObject* previousObject = previous;
            deselect(previous);
            return previousObject;
        }
        case ObjectKind::brush: {
            if (item->deletePending)
                return nullptr;
            Brush* previous = dc->brush;
            select(item);
            dc->brush = static_cast<Brush*>(item);
            GdiObject* previousObject = previous;
            deselect(previous);
            return previousObject;
        }
        case ObjectKind::region:
            return reinterpret_cast<HGDIOBJ>(
                static_cast<std::intptr_t>(SelectClipRgn(handle, reinterpret_cast<HRGN>(object))));
        case ObjectKind::palette:
        case ObjectKind::dc:
            return nullptr;
    }
    return nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    GdiObject* item = liveAny(object);
    if (!item || item->kind == ObjectKind::dc)
        return FALSE;
    if (item->stock)
        return TRUE;
    if (item->selections > 0) {
        item->deletePending = true;
        return TRUE;
    }
    destroy(item);
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int index) {
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return static_cast<GdiObject*>(stockBrush(index));
    if (index == DEFAULT_PALETTE)
        return static_cast<GdiObject*>(defaultPalette());
    return nullptr;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
    auto* brush = new Brush;
    brush->pixel = pixelOf(colour);
    return reinterpret_cast<HBRUSH>(static_cast<GdiObject*>(track(brush)));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    auto* region = new Region;
    RECT r{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
           std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    region->rect = isEmpty(r) ? RECT{0, 0, 0, 0} : r;
    return reinterpret_cast<HRGN>(static_cast<GdiObject*>(track(region)));
}

int WINAPI SelectClipRgn(HDC handle, HRGN regionHandle) {
    Dc* dc = liveDc(handle);
    if (!dc)
        return ERROR;
    if (!regionHandle) {
        dc->clipped = false;
        return SIMPLEREGION;
    }
    Region* region = live<Region>(regionHandle, ObjectKind::region);
    if (!region)
        return ERROR;
    dc->clipped = true;
    dc->clip = region->rect;
    return isEmpty(region->rect) ? NULLREGION : SIMPLEREGION;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    (void)dc;
    switch (index) {
        case NUMCOLORS:
            return -1;
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case HORZRES:
            return metrics.screenWidth;
        case VERTRES:
            return metrics.screenHeight;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
        case SIZEPALETTE:
            return 0;
        default:
            return 0;
    }
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* logical) {
    if (!logical || logical->palVersion != 0x300 || logical->palNumEntries == 0)
        return nullptr;
    auto* palette = new Palette;
    palette->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
    return reinterpret_cast<HPALETTE>(static_cast<GdiObject*>(track(palette)));
}

UINT WINAPI GetPaletteEntries(HPALETTE paletteHandle, UINT start, UINT count, PALETTEENTRY* entries) {
    Palette* palette = live<Palette>(paletteHandle, ObjectKind::palette);
    if (!palette)
        return 0;
    const UINT size = static_cast<UINT>(palette->entries.size());
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    count = std::min(count, size - start);
    std::copy_n(palette->entries.begin() + start, count, entries);
    return count;
}

HPALETTE WINAPI SelectPalette(HDC handle, HPALETTE paletteHandle, BOOL forceBackground) {
    (void)forceBackground;
    Dc* dc = liveDc(handle);
    Palette* palette = live<Palette>(paletteHandle, ObjectKind::palette);
    if (!dc || !palette || palette->deletePending)
        return nullptr;
    Palette* previous = dc->palette;
    select(palette);
    dc->palette = palette;
    GdiObject* previousObject = previous;
    deselect(previous);
    return reinterpret_cast<HPALETTE>(previousObject);
}

UINT WINAPI RealizePalette(HDC handle) {
    // A true-colour display has no system palette to map entries into.
    return liveDc(handle) ? 0 : GDI_ERROR;
}

BOOL WINAPI UnrealizeObject(HGDIOBJ object) {
    GdiObject* item = liveAny(object);
    return item && (item->kind == ObjectKind::palette || item->kind == ObjectKind::brush) ? TRUE : FALSE;
}

int WINAPI SetStretchBltMode(HDC handle, int mode) {
    Dc* dc = liveDc(handle);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int WINAPI GetStretchBltMode(HDC handle) {
    Dc* dc = liveDc(handle);
    return dc ? dc->stretchMode : 0;
}

int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
    Dc* dc = liveDc(handle);
    Brush* brush = live<Brush>(brushHandle, ObjectKind::brush);
    if (!dc || !rect || !brush)
        return 0;
    if (brush->hollow)
        return 1;
    Surface* surface = dcSurface(dc);
    const RECT area = intersect(drawBounds(dc, *surface), *rect);
    if (isEmpty(area))
        return 1;
    fillPixels(*surface, area, brush->pixel);
    surface->markDirty(area);
    return 1;
}

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
    Dc* dc = liveDc(destination);
    if (!dc)
        return FALSE;
    if (rop == BLACKNESS || rop == WHITENESS) {
        Surface* surface = dcSurface(dc);
        RECT r{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
               std::max(y, y + height)};
        const RECT area = intersect(drawBounds(dc, *surface), r);
        if (!isEmpty(area)) {
            fillPixels(*surface, area, rop == BLACKNESS ? 0u : 0xFFFFFFu);
            surface->markDirty(area);
        }
        return TRUE;
    }
    Dc* from = liveDc(source);
    if (!from || rop != SRCCOPY)
        return FALSE;
    if (width == 0 || height == 0)
        return TRUE;
    Surface* target = dcSurface(dc);
    const RECT bounds = drawBounds(dc, *target);
    if (!isEmpty(bounds))
        unscaledCopy(*target, bounds, x, y, width, height, *dcSurface(from), sourceX, sourceY);
    return TRUE;
}

BOOL WINAPI StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                       int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
    Dc* dc = liveDc(destination);
    Dc* from = liveDc(source);
    if (!dc || !from || rop != SRCCOPY)
        return FALSE;
    return scaledCopy(dc, x, y, width, height, *dcSurface(from), sourceX, sourceY, sourceWidth, sourceHeight);
}

int WINAPI StretchDIBits(HDC handle, int x, int y, int width, int height, int sourceX, int sourceY,
                         int sourceWidth, int sourceHeight, const void* bits, const BITMAPINFO* info,
                         UINT usage, DWORD rop) {
    Dc* dc = liveDc(handle);
    if (!dc || !info || rop != SRCCOPY)
        return 0;
    if (std::llabs(static_cast<long long>(info->bmiHeader.biWidth)) *
            std::llabs(static_cast<long long>(info->bmiHeader.biHeight)) >
        maximumPixels)
        return 0;
    Surface image;
    if (!readDib(info, bits, usage, dc, image))
        return 0;
    // A bottom-up DIB's source origin is its lower-left corner.
    const int top = info->bmiHeader.biHeight > 0 ? image.height - sourceY - sourceHeight : sourceY;
    scaledCopy(dc, x, y, width, height, image, sourceX, top, sourceWidth, sourceHeight);
    return std::abs(sourceHeight);
}
