// The pixel loops of the software GDI (see pixels.h).
#include "platform/linux/gdi/pixels.h"

#include <algorithm>
#include <cstring>

namespace platform {

void fillPixels(Surface& surface, const RECT& area, std::uint32_t pixel) {
    const int width = area.right - area.left;
    for (int y = area.top; y < area.bottom; ++y) {
        std::uint32_t* out = surface.row(y) + area.left;
        for (int x = 0; x < width; ++x)
            out[x] = pixel;
    }
}

RECT copyPixels(Surface& destination, int x, int y, const Surface& source, int sourceX, int sourceY,
                int width, int height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    const RECT block{x, y, x + width, y + height};
    if (&destination == &source) {
        if (y > sourceY) {
            for (int row = height - 1; row >= 0; --row)
                std::memmove(destination.row(y + row) + x, source.row(sourceY + row) + sourceX, bytes);
        } else {
            for (int row = 0; row < height; ++row)
                std::memmove(destination.row(y + row) + x, source.row(sourceY + row) + sourceX, bytes);
        }
        return block;
    }
    int first = height, last = -1;
    for (int row = 0; row < height; ++row) {
        std::uint32_t* out = destination.row(y + row) + x;
        const std::uint32_t* in = source.row(sourceY + row) + sourceX;
        if (std::memcmp(out, in, bytes) == 0)
            continue;
        std::memcpy(out, in, bytes);
        first = std::min(first, row);
        last = row;
    }
    if (last < 0)
        return {x, y, x, y};
    return {x, y + first, x + width, y + last + 1};
}

namespace {

bool contiguous(const SampleMap& map) {
    for (int i = 1; i < map.count; ++i)
        if (map.pick[i] != map.pick[0] + i)
            return false;
    return true;
}

void pickRow(std::uint32_t* out, const std::uint32_t* in, const int* pick, int count) {
    for (int i = 0; i < count; ++i)
        out[i] = in[pick[i]];
}

template <MergeRule rule>
std::uint32_t combine(std::uint32_t a, std::uint32_t b) {
    return rule == MergeRule::all_and ? a & b : a | b;
}

// Merges source rows [begin, end) over the columns [low, high) into line,
// contiguously, so that the compiler can vectorise it.
template <MergeRule rule>
void mergeRows(std::uint32_t* line, const Surface& source, int begin, int end, int low, int high) {
    const int width = high - low;
    std::memcpy(line, source.row(begin) + low, static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    for (int y = begin + 1; y < end; ++y) {
        const std::uint32_t* in = source.row(y) + low;
        for (int x = 0; x < width; ++x)
            line[x] = combine<rule>(line[x], in[x]);
    }
}

// Merges each destination pixel's source columns of one (already merged) row.
// Down to half size a pixel has one or two source columns: its first and its
// last, merged without a loop.
template <MergeRule rule>
void mergeColumns(std::uint32_t* out, const std::uint32_t* in, const SampleMap& columns, int widest) {
    const int* begin = columns.begin.data();
    const int* end = columns.end.data();
    if (widest <= 2) {
        for (int i = 0; i < columns.count; ++i)
            out[i] = combine<rule>(in[begin[i]], in[end[i] - 1]);
        return;
    }
    for (int i = 0; i < columns.count; ++i) {
        std::uint32_t value = in[begin[i]];
        for (int x = begin[i] + 1; x < end[i]; ++x)
            value = combine<rule>(value, in[x]);
        out[i] = value;
    }
}

// Shrinking with AND or OR: the rows under one destination row are merged
// first, whole and contiguous, then its columns once.
template <MergeRule rule>
void mergePixels(Surface& destination, const Surface& source, const SampleMap& columns,
                 const SampleMap& rows) {
    if (columns.count <= 0)
        return;
    int low = columns.begin[0];
    int high = columns.end[0];
    int widest = 0;
    for (int i = 0; i < columns.count; ++i) {
        low = std::min(low, columns.begin[i]);
        high = std::max(high, columns.end[i]);
        widest = std::max(widest, columns.end[i] - columns.begin[i]);
    }
    thread_local std::vector<std::uint32_t> line;
    line.resize(static_cast<std::size_t>(high - low));
    for (int r = 0; r < rows.count; ++r) {
        std::uint32_t* out = destination.row(rows.first + r) + columns.first;
        const std::uint32_t* merged;
        if (rows.end[r] - rows.begin[r] == 1) {
            merged = source.row(rows.begin[r]);
        } else {
            mergeRows<rule>(line.data(), source, rows.begin[r], rows.end[r], low, high);
            merged = line.data() - low;
        }
        mergeColumns<rule>(out, merged, columns, widest);
    }
}

}  // namespace

void stretchPixels(Surface& destination, const Surface& source, const SampleMap& columns,
                   const SampleMap& rows, MergeRule rule) {
    if (rule == MergeRule::all_and) {
        mergePixels<MergeRule::all_and>(destination, source, columns, rows);
        return;
    }
    if (rule == MergeRule::all_or) {
        mergePixels<MergeRule::all_or>(destination, source, columns, rows);
        return;
    }
    const std::size_t bytes = static_cast<std::size_t>(columns.count) * sizeof(std::uint32_t);
    const bool straight = contiguous(columns);
    for (int r = 0; r < rows.count; ++r) {
        std::uint32_t* out = destination.row(rows.first + r) + columns.first;
        if (r > 0 && rows.pick[r] == rows.pick[r - 1]) {
            std::memcpy(out, destination.row(rows.first + r - 1) + columns.first, bytes);
            continue;
        }
        const std::uint32_t* in = source.row(rows.pick[r]);
        if (straight)
            std::memcpy(out, in + columns.pick[0], bytes);
        else
            pickRow(out, in, columns.pick.data(), columns.count);
    }
}

namespace {

// Horizontal pass of one source row: 8.8 fixed-point channels per column.
void averageRow(std::uint16_t* out, const std::uint32_t* in, const AreaMap& columns) {
    for (int i = 0; i < columns.count; ++i) {
        std::uint32_t red = 0, green = 0, blue = 0;
        for (int t = columns.tapBegin[i]; t < columns.tapBegin[i + 1]; ++t) {
            const std::uint32_t pixel = in[columns.tapSource[t]];
            const std::uint32_t weight = columns.tapWeight[t];
            red += ((pixel >> 16) & 0xFF) * weight;
            green += ((pixel >> 8) & 0xFF) * weight;
            blue += (pixel & 0xFF) * weight;
        }
        out[3 * i] = static_cast<std::uint16_t>((red + 8) >> 4);
        out[3 * i + 1] = static_cast<std::uint16_t>((green + 8) >> 4);
        out[3 * i + 2] = static_cast<std::uint16_t>((blue + 8) >> 4);
    }
}

}  // namespace

void averagePixels(Surface& destination, const Surface& source, const AreaMap& columns, const AreaMap& rows) {
    const std::size_t lineSize = static_cast<std::size_t>(columns.count) * 3;
    // Neighbouring destination rows share their boundary source row, so two
    // cached horizontal passes avoid nearly all recomputation.
    std::vector<std::uint16_t> cache[2] = {std::vector<std::uint16_t>(lineSize),
                                           std::vector<std::uint16_t>(lineSize)};
    int cachedRow[2] = {-1, -1};
    int nextSlot = 0;
    std::vector<std::uint32_t> sum(lineSize);

    for (int r = 0; r < rows.count; ++r) {
        std::fill(sum.begin(), sum.end(), 0u);
        for (int t = rows.tapBegin[r]; t < rows.tapBegin[r + 1]; ++t) {
            const int sourceRow = rows.tapSource[t];
            int slot = cachedRow[0] == sourceRow ? 0 : cachedRow[1] == sourceRow ? 1 : -1;
            if (slot < 0) {
                slot = nextSlot;
                nextSlot ^= 1;
                averageRow(cache[slot].data(), source.row(sourceRow), columns);
                cachedRow[slot] = sourceRow;
            } else {
                nextSlot = slot ^ 1;
            }
            const std::uint32_t weight = rows.tapWeight[t];
            const std::uint16_t* line = cache[slot].data();
            std::uint32_t* total = sum.data();
            for (std::size_t i = 0; i < lineSize; ++i)
                total[i] += line[i] * weight;
        }
        std::uint32_t* out = destination.row(rows.first + r) + columns.first;
        for (int i = 0; i < columns.count; ++i) {
            const std::uint32_t red = (sum[3 * i] + (1u << 19)) >> 20;
            const std::uint32_t green = (sum[3 * i + 1] + (1u << 19)) >> 20;
            const std::uint32_t blue = (sum[3 * i + 2] + (1u << 19)) >> 20;
            out[i] = (std::min(red, 255u) << 16) | (std::min(green, 255u) << 8) | std::min(blue, 255u);
        }
    }
}

}  // namespace platform
