// What each drawing call means: clipping to the bitmap and the clip region,
// source clipping, and Windows' stretch mapping and mirroring. The pixel work
// itself is done by the loops of pixels.cpp.
#include "platform/linux/gdi/drawing.h"

#include <cstdlib>

#include "platform/linux/gdi/pixels.h"

namespace platform {

namespace {

// One axis of a scaled copy. Destination pixel i of the |dstLength| in the
// copy's own order sits at dstStart + i * sign(dstLength), source pixel j at
// srcStart + j * sign(srcLength), which is how a negative size mirrors.
struct Axis {
    int dstStart, dstLength, srcStart, srcLength;
    int dstLow, dstHigh, srcLow, srcHigh;  // visible device ranges, exclusive ends
};

// Zero counts as positive, but scaledCopy returns before building an axis with a zero length.
int sign(int value) {
    return value < 0 ? -1 : 1;
}

// The indices i whose destination pixel is visible.
void visibleIndices(int start, int length, int low, int high, long long& first, long long& last) {
    // Widened first, since the lowest int has no positive counterpart.
    const long long n = std::llabs(static_cast<long long>(length));
    if (length > 0) {
        // With start 10, length 5 and a visible range of 12 to 100, the indices are 2 up to 5,
        // exclusive. When nothing is visible, last is not above first and the callers' loops do
        // not run.
        first = std::max<long long>(0, static_cast<long long>(low) - start);
        last = std::min<long long>(n, static_cast<long long>(high) - start);
    } else {
        // A negative length runs downwards from start. With start 10 and length -5 the pixels are
        // 10, 9, 8, 7, 6; if the visible range begins at 8, last is 10 - 8 + 1 = 3, which keeps
        // 10, 9 and 8.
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
    // Device coordinates are needed only for their count and lowest value, as the map stores its
    // pixels as one unbroken run.
    std::vector<int> devices;
    for (long long i = first; i < last; ++i) {
        long long lo, hi;
        if (m <= n) {
            // The centre of pixel i is at (2i + 1) * m / 2n. Taking 1 off the numerator sends ties
            // down: for m = 2, n = 3, i = 1 the centre is exactly 1, and 5 / 6 gives source pixel
            // 0 where 6 / 6 would give 1.
            lo = ((2 * i + 1) * m - 1) / (2 * n);
            hi = lo + 1;
        } else {
            // Each hi equals the next pixel's lo, so no source pixel is skipped or used twice.
            // Shrinking 5 to 2 gives the ranges 0 to 3 and 3 to 5, ends exclusive.
            lo = (2 * i * m + n) / (2 * n);
            hi = (2 * (i + 1) * m + n) / (2 * n);
        }
        lo = std::max(lo, sourceFirst);
        hi = std::min(hi, sourceLast);
        // A destination pixel with no source left is dropped, not painted black. Source ranges
        // advance with i, so the dropped ones lie at the ends and the remaining device pixels stay
        // adjacent.
        if (lo >= hi)
            continue;
        const int pick = static_cast<int>(a.srcStart + lo * srcStep);
        const int other = static_cast<int>(a.srcStart + (hi - 1) * srcStep);
        devices.push_back(static_cast<int>(a.dstStart + i * dstStep));
        map.pick.push_back(pick);
        // A mirrored source walks downwards, so pick can be the higher end. With srcStart 9 and
        // indices 0 to 2, pick is 9 and other is 7, stored as begin 7 and end 10.
        map.begin.push_back(std::min(pick, other));
        map.end.push_back(std::max(pick, other) + 1);
    }
    map.count = static_cast<int>(devices.size());
    // Also keeps front and back below from being called on an empty vector. The first member is
    // not set here, so callers must test count before using it.
    if (map.count == 0)
        return map;
    // A mirrored destination was visited from high to low. Reversing puts entry 0 at the lowest
    // device pixel, the one that map.first names.
    if (dstStep < 0) {
        std::reverse(map.pick.begin(), map.pick.end());
        std::reverse(map.begin.begin(), map.begin.end());
        std::reverse(map.end.begin(), map.end.end());
    }
    // The devices vector was not reversed with the others, so its lowest value may be at either
    // end.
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

    // Taps are gathered per destination pixel first, so that mirroring can reverse whole pixels
    // before they are flattened into the map's arrays.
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
        // The span's end is exclusive. For m = 3, n = 2, i = 1 it ends at 6, and (6 - 1) / 2 + 1 =
        // 3 stops after source pixel 2; without the subtraction pixel 3 would join with no
        // overlap.
        const long long jHigh = std::min((spanHigh - 1) / n + 1, sourceLast);
        if (jLow >= jHigh)
            continue;
        Pixel pixel{static_cast<int>(a.dstStart + i * dstStep), {}, {}};
        overlaps.clear();
        long long total = 0;
        for (long long j = jLow; j < jHigh; ++j) {
            const long long overlap = std::min(spanHigh, (j + 1) * n) - std::max(spanLow, j * n);
            overlaps.push_back(overlap);
            // The total covers visible source pixels alone, so a destination pixel cut by the
            // source's edge is still a full average and does not darken.
            total += overlap;
        }
        long long given = 0;
        for (std::size_t k = 0; k < overlaps.size(); ++k) {
            // Weights are in 4096ths and must add up to exactly 4096, so the last tap takes what
            // rounding left over. Overlaps of 2 and 1 give 2 * 4096 / 3 = 2730 and then 1366.
            long long weight = k + 1 == overlaps.size() ? 4096 - given : overlaps[k] * 4096 / total;
            given += weight;
            // Overlaps under a 4096th contribute nothing. The last tap's remainder is at least its
            // own positive share, so each pixel keeps one tap or more.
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
    // Pixel k owns the taps from tapBegin[k] up to tapBegin[k + 1], so the array has one entry
    // more than there are pixels. Two pixels of two taps each give 0, 2, 4.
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
    // Width -3 at x = 10 becomes width 3 at x = 8, covering 8 to 10. The source moves by the same
    // amount, so the copy is not mirrored: two equal negative sizes cancel out.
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
    // The clipped destination is carried over into source coordinates and clipped there again.
    RECT sourceArea =
        intersect({0, 0, source.width, source.height}, {sourceX + area.left - x, sourceY + area.top - y,
                                                        sourceX + area.right - x, sourceY + area.bottom - y});
    if (isEmpty(area) || isEmpty(sourceArea))
        return;
    // Carries the source's clipping back to the destination. Copying 5 columns from sourceX -2 to
    // x = 0 leaves source columns 0 to 2, and dx = 2 puts them at columns 2 to 4.
    const int dx = x - sourceX, dy = y - sourceY;
    area = {sourceArea.left + dx, sourceArea.top + dy, sourceArea.right + dx, sourceArea.bottom + dy};
    // The target and the source can be one and the same surface here, with overlapping areas, when
    // a context is copied onto itself.
    copyPixels(target, area.left, area.top, source, sourceArea.left, sourceArea.top, area.right - area.left,
               area.bottom - area.top);
}

}  // namespace

BOOL scaledCopy(Dc* dc, int x, int y, int width, int height, const Surface& source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight) {
    // Nothing to draw counts as success. The return is also needed because the maps divide by
    // these lengths.
    if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0)
        return TRUE;
    const RECT bounds = drawBounds(dc);
    if (isEmpty(bounds))
        return TRUE;
    // Equal sizes need no mapping and ignore the stretch mode. If just one of a pair is negative
    // the sizes differ, and the call goes on to the maps, which mirror.
    if (width == sourceWidth && height == sourceHeight) {
        unscaledCopy(*dcSurface(dc), bounds, x, y, width, height, source, sourceX, sourceY);
        return TRUE;
    }
    Surface copy;
    const Surface* from = &source;
    // Stretching a surface onto itself would overwrite pixels that are still to be read, so it
    // reads from a private copy, which has to live as long as from is used.
    if (from == dcSurface(dc)) {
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
        // Both maps hold unbroken runs, so this rectangle is exactly what gets written.
        // dcSurfaceToWrite relies on that when it skips clearing a new bitmap.
        const RECT written{columnMap.first, rowMap.first, columnMap.first + columnMap.count,
                           rowMap.first + rowMap.count};
        Surface* target = dcSurfaceToWrite(dc, written);
        averagePixels(*target, *from, columnMap, rowMap);
        target->markDirty(written);
        return TRUE;
    }
    const SampleMap columnMap = sampleMap(columns), rowMap = sampleMap(rows);
    if (!columnMap.count || !rowMap.count)
        return TRUE;
    // HALFTONE has already returned above, so first is the rule for the remaining modes, where
    // each pixel comes from the map's pick alone.
    const MergeRule rule = dc->stretchMode == BLACKONWHITE   ? MergeRule::all_and
                           : dc->stretchMode == WHITEONBLACK ? MergeRule::all_or
                                                             : MergeRule::first;
    const RECT written{columnMap.first, rowMap.first, columnMap.first + columnMap.count,
                       rowMap.first + rowMap.count};
    Surface* target = dcSurfaceToWrite(dc, written);
    stretchPixels(*target, *from, columnMap, rowMap, rule);
    target->markDirty(written);
    return TRUE;
}

}  // namespace platform

using namespace platform;

int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
    Dc* dc = liveDc(handle);
    Brush* brush = liveBrush(brushHandle);
    if (!dc || !rect || !brush)
        return 0;
    // A hollow brush paints nothing, and that is a success.
    if (brush->hollow)
        return 1;
    const RECT area = intersect(drawBounds(dc), *rect);
    if (isEmpty(area))
        return 1;
    Surface* surface = dcSurfaceToWrite(dc, area);
    fillPixels(*surface, area, brush->pixel);
    surface->markDirty(area);
    return 1;
}

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
    Dc* dc = liveDc(destination);
    if (!dc)
        return FALSE;
    // These two need no source, so they are handled before the source handle is checked, and a
    // null source is accepted for them.
    if (rop == BLACKNESS || rop == WHITENESS) {
        RECT r{std::min(x, x + width), std::min(y, y + height), std::max(x, x + width),
               std::max(y, y + height)};
        const RECT area = intersect(drawBounds(dc), r);
        if (!isEmpty(area)) {
            Surface* surface = dcSurfaceToWrite(dc, area);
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
    const RECT bounds = drawBounds(dc);
    if (!isEmpty(bounds)) {
        const Surface& source = *dcSurface(from);
        // dcSurface makes the target carry out any pending clear first. Clipping to the source may
        // leave part of the bounds unwritten, and that part must not show an uncleared buffer.
        unscaledCopy(*dcSurface(dc), bounds, x, y, width, height, source, sourceX, sourceY);
    }
    return TRUE;
}

BOOL WINAPI AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
                       int sourceY, int sourceWidth, int sourceHeight, BLENDFUNCTION blend) {
    Dc* dc = liveDc(destination);
    Dc* from = liveDc(source);
    if (!dc || !from || blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0 || blend.AlphaFormat != 0)
        return FALSE;
    if (width < 0 || height < 0 || width != sourceWidth || height != sourceHeight)
        return FALSE;
    const Surface& image = *dcSurface(from);
    // Unlike the copies, a blend does not clip to its source: a block reaching outside the image
    // fails as a whole.
    if (sourceX < 0 || sourceY < 0 || sourceX + width > image.width || sourceY + height > image.height)
        return FALSE;
    // Blending reads the destination, so a pending clear has to happen even if the whole bitmap is
    // covered. This call does it; dcSurfaceToWrite below would skip it in that case.
    Surface& target = *dcSurface(dc);
    if (&target == &image)
        return FALSE;
    // Clipped to the destination, the source block moving with it.
    const RECT area = intersect(drawBounds(dc), {x, y, x + width, y + height});
    // Alpha 0 would leave each destination pixel unchanged, so there is nothing to do.
    if (isEmpty(area) || blend.SourceConstantAlpha == 0)
        return TRUE;
    Surface* written = dcSurfaceToWrite(dc, area);
    // The source moves by what was clipped off: a block at x = -3 with its left edge cut at 0
    // starts reading at sourceX + 3.
    blendPixels(*written, area.left, area.top, image, sourceX + area.left - x, sourceY + area.top - y,
                area.right - area.left, area.bottom - area.top, blend.SourceConstantAlpha);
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
