// The pixel loops of the software GDI (see pixels.h).
#include "platform/linux/gdi/pixels.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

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
        destination.markDirty(block);
        return block;
    }
    Surface::Copy copy{&source, source.version, destination.version, x, y, sourceX, sourceY, width, height};
    if (destination.lastCopy == copy)
        return {x, y, x, y};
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
    const RECT changed = last < 0 ? RECT{x, y, x, y} : RECT{x, y + first, x + width, y + last + 1};
    destination.markDirty(changed);
    copy.version = destination.version;
    destination.lastCopy = copy;
    return changed;
}

namespace {

// Red and blue in the two 16-bit lanes of one word, green in another: each
// lane s * a + d * (255 - a) + 127 stays below 65536, and (v + 1 + (v >> 8))
// >> 8 is v / 255 for every such value.
inline std::uint32_t blendLanes(std::uint32_t s, std::uint32_t d, std::uint32_t alpha) {
    const std::uint32_t v = s * alpha + d * (255 - alpha) + 0x007F007Fu;
    return ((v + 0x00010001u + ((v >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

}  // namespace

RECT blendPixels(Surface& destination, int x, int y, const Surface& source, int sourceX, int sourceY, int width,
                 int height, unsigned alpha) {
    int first = height, last = -1;
    for (int row = 0; row < height; ++row) {
        std::uint32_t* out = destination.row(y + row) + x;
        const std::uint32_t* in = source.row(sourceY + row) + sourceX;
        std::uint32_t changed = 0;
        for (int i = 0; i < width; ++i) {
            const std::uint32_t s = in[i], d = out[i];
            const std::uint32_t blended = blendLanes(s & 0x00FF00FFu, d & 0x00FF00FFu, alpha) |
                                          blendLanes(s >> 8 & 0xFFu, d >> 8 & 0xFFu, alpha) << 8;
            changed |= blended ^ d;
            out[i] = blended;
        }
        if (changed) {
            first = std::min(first, row);
            last = row;
        }
    }
    const RECT block = last < 0 ? RECT{x, y, x, y} : RECT{x, y + first, x + width, y + last + 1};
    destination.markDirty(block);
    return block;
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

// The columns of an area-averaging copy as runs: destination column i takes
// `span` source columns from first[i], with weights[i * span + k] (zero where
// the column has no tap), so that every column is one fixed-length dot product.
struct ColumnRuns {
    int span = 0;
    int low = 0;  // the source columns read are [low, high)
    int high = 0;
    std::vector<int> first;
    std::vector<std::uint32_t> weights;
};

ColumnRuns columnRuns(const AreaMap& columns, int sourceWidth) {
    ColumnRuns runs;
    runs.first.resize(static_cast<std::size_t>(columns.count));
    for (int i = 0; i < columns.count; ++i) {
        const auto taps = columns.tapSource.begin();
        const auto [lowest, highest] =
            std::minmax_element(taps + columns.tapBegin[i], taps + columns.tapBegin[i + 1]);
        runs.span = std::max(runs.span, *highest - *lowest + 1);
        runs.first[i] = *lowest;
    }
    runs.weights.assign(static_cast<std::size_t>(columns.count) * runs.span, 0);
    runs.low = sourceWidth;
    for (int i = 0; i < columns.count; ++i) {
        // Taps are distinct source columns, so a run of span fits the source.
        runs.first[i] = std::min(runs.first[i], sourceWidth - runs.span);
        runs.low = std::min(runs.low, runs.first[i]);
        runs.high = std::max(runs.high, runs.first[i] + runs.span);
        for (int t = columns.tapBegin[i]; t < columns.tapBegin[i + 1]; ++t)
            runs.weights[static_cast<std::size_t>(i) * runs.span + columns.tapSource[t] - runs.first[i]] =
                columns.tapWeight[t];
    }
    return runs;
}

// A pixel's channels spread into 21-bit lanes of one 64-bit word: a weighted
// sum of up to 4096 in total weight stays below 2^20 per lane, so one multiply
// weighs all three channels.
void spreadRow(std::uint64_t* out, const std::uint32_t* in, int count) {
    for (int x = 0; x < count; ++x) {
        const std::uint64_t pixel = in[x];
        out[x] = ((pixel & 0xFF0000) << 26) | ((pixel & 0xFF00) << 13) | (pixel & 0xFF);
    }
}

constexpr std::uint64_t laneHalf = (8ull << 42) | (8ull << 21) | 8ull;

// Horizontal pass of one spread source row: 8.8 fixed-point channels per
// column, each lane rounded as (sum + 8) >> 4.
template <int fixedSpan>
void averageRow(std::uint16_t* out, const std::uint64_t* spread, const ColumnRuns& runs, int count) {
    const int span = fixedSpan ? fixedSpan : runs.span;
    const std::uint32_t* weights = runs.weights.data();
    const int* first = runs.first.data();
    for (int i = 0; i < count; ++i) {
        const std::uint64_t* in = spread + (first[i] - runs.low);
        const std::uint32_t* weight = weights + static_cast<std::size_t>(i) * span;
        std::uint64_t sum = laneHalf;
        for (int k = 0; k < span; ++k)
            sum += in[k] * weight[k];
        out[3 * i] = static_cast<std::uint16_t>((sum >> 46) & 0x1FFFF);
        out[3 * i + 1] = static_cast<std::uint16_t>((sum >> 25) & 0x1FFFF);
        out[3 * i + 2] = static_cast<std::uint16_t>((sum >> 4) & 0x1FFFF);
    }
}

using RowAverager = void (*)(std::uint16_t*, const std::uint64_t*, const ColumnRuns&, int);

RowAverager rowAverager(int span) {
    switch (span) {
        case 1:
            return averageRow<1>;
        case 2:
            return averageRow<2>;
        case 3:
            return averageRow<3>;
        case 4:
            return averageRow<4>;
        case 5:
            return averageRow<5>;
        case 6:
            return averageRow<6>;
        case 7:
            return averageRow<7>;
        case 8:
            return averageRow<8>;
        default:
            return averageRow<0>;
    }
}

// Destination rows [begin, end) of an area-averaging copy.
void averageRows(Surface& destination, const Surface& source, const ColumnRuns& runs, const AreaMap& columns,
                 const AreaMap& rows, int begin, int end) {
    const int count = columns.count;
    const std::size_t lineSize = static_cast<std::size_t>(count) * 3;
    const RowAverager average = rowAverager(runs.span);
    std::vector<std::uint64_t> spread(static_cast<std::size_t>(runs.high - runs.low));
    // Neighbouring destination rows share their boundary source row, so two
    // cached horizontal passes avoid nearly all recomputation.
    std::vector<std::uint16_t> cache[2] = {std::vector<std::uint16_t>(lineSize),
                                           std::vector<std::uint16_t>(lineSize)};
    int cachedRow[2] = {-1, -1};
    int nextSlot = 0;
    std::vector<std::uint32_t> sum(lineSize);

    for (int r = begin; r < end; ++r) {
        std::fill(sum.begin(), sum.end(), 0u);
        for (int t = rows.tapBegin[r]; t < rows.tapBegin[r + 1]; ++t) {
            const int sourceRow = rows.tapSource[t];
            int slot = cachedRow[0] == sourceRow ? 0 : cachedRow[1] == sourceRow ? 1 : -1;
            if (slot < 0) {
                slot = nextSlot;
                nextSlot ^= 1;
                spreadRow(spread.data(), source.row(sourceRow) + runs.low, runs.high - runs.low);
                average(cache[slot].data(), spread.data(), runs, count);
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
        const std::uint32_t* total = sum.data();
        for (int i = 0; i < count; ++i) {
            const std::uint32_t red = (total[3 * i] + (1u << 19)) >> 20;
            const std::uint32_t green = (total[3 * i + 1] + (1u << 19)) >> 20;
            const std::uint32_t blue = (total[3 * i + 2] + (1u << 19)) >> 20;
            out[i] = (std::min(red, 255u) << 16) | (std::min(green, 255u) << 8) | std::min(blue, 255u);
        }
    }
}

int threadLimit = 0;

// Below this much work a thread costs more than it saves.
constexpr long long workPerThread = 1ll << 18;

}  // namespace

void setPixelThreads(int count) {
    threadLimit = count;
}

void forEachBand(int count, long long work, const std::function<void(int begin, int end)>& run) {
    if (count <= 0)
        return;
    const int cores = threadLimit > 0 ? threadLimit : static_cast<int>(std::thread::hardware_concurrency());
    const int bands = static_cast<int>(
        std::clamp<long long>(std::min<long long>(work / workPerThread, count), 1, std::max(cores, 1)));
    const auto bandStart = [&](int band) {
        return static_cast<int>(static_cast<long long>(count) * band / bands);
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(bands - 1));
    for (int band = 1; band < bands; ++band)
        workers.emplace_back(run, bandStart(band), bandStart(band + 1));
    run(0, bandStart(1));
    for (std::thread& worker : workers)
        worker.join();
}

void averagePixels(Surface& destination, const Surface& source, const AreaMap& columns, const AreaMap& rows) {
    if (columns.count <= 0 || rows.count <= 0)
        return;
    const ColumnRuns runs = columnRuns(columns, source.width);
    const long long work = static_cast<long long>(rows.tapBegin[rows.count]) * (runs.high - runs.low) +
                           static_cast<long long>(rows.count) * columns.count * 3;
    // Each band of destination rows is computed exactly as a single pass
    // would, so the result does not depend on the number of bands.
    forEachBand(rows.count, work, [&](int begin, int end) {
        averageRows(destination, source, runs, columns, rows, begin, end);
    });
}

}  // namespace platform
