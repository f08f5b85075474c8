// The pixel loops of the software GDI. They take rectangles and sample maps
// already clipped and worked out by the GDI side (drawing.cpp), so each loop is a
// plain run over rows that the compiler can vectorise.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/linux/gdi/objects.h"

namespace platform {

// Fills [left, right) x [top, bottom), which lies inside the surface.
void fillPixels(Surface& surface, const RECT& area, std::uint32_t pixel);

// Copies a width x height block; both blocks lie inside their surfaces. The
// surfaces may be the same one, with overlapping blocks. Marks and returns the
// rows of the destination's block that changed (left and right are the
// block's): a slide drawn again where it already is changes nothing, and is
// not shown again. The same copy again, with neither surface changed since,
// is not even compared.
RECT copyPixels(Surface& destination, int x, int y, const Surface& source, int sourceX, int sourceY,
                int width, int height);

// Blends a width x height block of source over the destination's with a
// constant alpha, (s * alpha + d * (255 - alpha) + 127) / 255 a channel; both
// blocks lie inside their surfaces, which are different ones. Returns the
// rows that changed, as copyPixels does, and marks them.
RECT blendPixels(Surface& destination, int x, int y, const Surface& source, int sourceX, int sourceY, int width,
                 int height, unsigned alpha);

// One axis of a scaled copy, in device coordinates: drawn destination
// coordinates first .. first + count - 1, each taking the source coordinate
// pick[i] (nearest) or merging the source range [begin[i], end[i]).
struct SampleMap {
    int first = 0;
    int count = 0;
    std::vector<int> pick;
    std::vector<int> begin;
    std::vector<int> end;
};

enum class MergeRule { first, all_and, all_or };

// A nearest (or AND/OR-merging) scaled copy from the two axis maps.
void stretchPixels(Surface& destination, const Surface& source, const SampleMap& columns,
                   const SampleMap& rows, MergeRule rule);

// One axis of an area-averaging copy: destination coordinate first + i takes
// the taps tapBegin[i] .. tapBegin[i + 1] - 1, each a source coordinate with
// a weight; the weights of one coordinate sum to 4096.
struct AreaMap {
    int first = 0;
    int count = 0;
    std::vector<int> tapBegin;
    std::vector<int> tapSource;
    std::vector<std::uint16_t> tapWeight;
};

// Each channel is first summed along a row to 8.8 fixed point, rounded, then
// down the columns. A large copy is split into bands of destination rows on
// threads; every band is worked out as a single pass would, so the pixels do
// not depend on the number of threads.
void averagePixels(Surface& destination, const Surface& source, const AreaMap& columns, const AreaMap& rows);

// The most threads averagePixels and the DIB reading use; 0 (the default)
// means one per core.
void setPixelThreads(int count);

// Runs run(begin, end) over bands of [0, count) that together cover it, on as
// many threads as the work (about one unit per pixel touched) is worth, and
// returns when all are done. run must give the same result whatever the bands.
void forEachBand(int count, long long work, const std::function<void(int begin, int end)>& run);

}  // namespace platform
