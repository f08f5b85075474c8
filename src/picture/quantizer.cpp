// Median-cut colour choice and Floyd-Steinberg mapping over a 5-6-5 bit
// colour histogram, for pictures the JPEG library does not quantise.
#include "picture/quantizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {
constexpr int axes = 3;
constexpr int cellCount[axes] = {32, 64, 32};
constexpr int cellShift[axes] = {3, 2, 3};
// Distances weigh green most and blue least, roughly as the eye does.
constexpr int axisWeight[axes] = {2, 3, 1};

// A box of histogram cells, bounds inclusive, shrunk to its counted cells.
struct Box {
    int low[axes];
    int high[axes];
    std::int64_t population;
    std::int64_t volume;
};

std::uint16_t count(const ColourHistogram& histogram, const int (&at)[axes]) {
    return histogram.cells[at[0]][at[1]][at[2]];
}

// Visits every cell of the box with its coordinates and count.
template <typename Visit>
void forEachCell(const ColourHistogram& histogram, const Box& box, Visit visit) {
    int at[axes];
    for (at[0] = box.low[0]; at[0] <= box.high[0]; ++at[0]) {
        for (at[1] = box.low[1]; at[1] <= box.high[1]; ++at[1]) {
            for (at[2] = box.low[2]; at[2] <= box.high[2]; ++at[2]) {
                if (const std::uint16_t n = count(histogram, at))
                    visit(at, n);
            }
        }
    }
}

int weightedExtent(const Box& box, int axis) {
    return ((box.high[axis] - box.low[axis]) << cellShift[axis]) * axisWeight[axis];
}

void shrink(const ColourHistogram& histogram, Box& box) {
    Box tight{};
    std::copy(std::begin(box.low), std::end(box.low), tight.high);
    std::copy(std::begin(box.high), std::end(box.high), tight.low);
    forEachCell(histogram, box, [&](const int(&at)[axes], std::uint16_t n) {
        for (int axis = 0; axis < axes; ++axis) {
            tight.low[axis] = std::min(tight.low[axis], at[axis]);
            tight.high[axis] = std::max(tight.high[axis], at[axis]);
        }
        tight.population += n;
    });
    if (tight.population == 0)
        return;
    box = tight;
    box.volume = 0;
    for (int axis = 0; axis < axes; ++axis) {
        const std::int64_t extent = weightedExtent(box, axis);
        box.volume += extent * extent;
    }
}

bool splittable(const Box& box) {
    return box.high[0] > box.low[0] || box.high[1] > box.low[1] || box.high[2] > box.low[2];
}

// While few colours are chosen the most populous box is split, so that
// common colours get their own; later the largest, so that rare but distant
// colours are not lost.
Box* boxToSplit(Box* boxes, int boxCount, bool byPopulation) {
    Box* best = nullptr;
    for (Box* box = boxes; box != boxes + boxCount; ++box) {
        if (!splittable(*box))
            continue;
        const std::int64_t key = byPopulation ? box->population : box->volume;
        if (!best || key > (byPopulation ? best->population : best->volume))
            best = box;
    }
    return best;
}

// Cuts the box across its longest weighted axis at the population median.
// The box is tight, so both ends of that axis hold pixels and both halves
// are non-empty.
void split(const ColourHistogram& histogram, Box& box, Box& other) {
    int axis = 0;
    for (int candidate = 1; candidate < axes; ++candidate) {
        if (weightedExtent(box, candidate) > weightedExtent(box, axis))
            axis = candidate;
    }
    std::int64_t slices[64] = {};
    forEachCell(histogram, box, [&](const int(&at)[axes], std::uint16_t n) { slices[at[axis]] += n; });
    int cut = box.low[axis];
    std::int64_t below = slices[cut];
    while (cut < box.high[axis] - 1 && below * 2 < box.population)
        below += slices[++cut];
    other = box;
    box.high[axis] = cut;
    other.low[axis] = cut + 1;
    shrink(histogram, box);
    shrink(histogram, other);
}

int cellCentre(int cell, int axis) {
    return (cell << cellShift[axis]) + (1 << cellShift[axis]) / 2;
}

void averageColour(const ColourHistogram& histogram, const Box& box, int (&colour)[axes]) {
    std::int64_t sums[axes] = {};
    forEachCell(histogram, box, [&](const int(&at)[axes], std::uint16_t n) {
        for (int axis = 0; axis < axes; ++axis)
            sums[axis] += std::int64_t{n} * cellCentre(at[axis], axis);
    });
    for (int axis = 0; axis < axes; ++axis) {
        colour[axis] = box.population
                           ? static_cast<int>((sums[axis] + box.population / 2) / box.population)
                           : (cellCentre(box.low[axis], axis) + cellCentre(box.high[axis], axis)) / 2;
    }
}

int nearestColour(const int (&cell)[axes], const std::uint8_t* const (&map)[axes], int colours) {
    int best = 0;
    std::int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < colours; ++i) {
        std::int64_t distance = 0;
        for (int axis = 0; axis < axes; ++axis) {
            const std::int64_t difference = (cellCentre(cell[axis], axis) - map[axis][i]) * axisWeight[axis];
            distance += difference * difference;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

// Large errors are damped so that a sharp edge does not smear a streak of
// wrong colours along the row.
int limitError(int error) {
    const int magnitude = std::abs(error);
    if (magnitude <= 16)
        return error;
    const int limited = magnitude <= 48 ? 16 + (magnitude - 16) / 2 : 32;
    return error < 0 ? -limited : limited;
}
}  // namespace

void clearHistogram(ColourHistogram& histogram) {
    std::memset(&histogram, 0, sizeof histogram);
}

void countColours(ColourHistogram& histogram, const std::uint8_t* rgb, int width) {
    for (int x = 0; x < width; ++x, rgb += 3) {
        std::uint16_t& cell =
            histogram.cells[rgb[0] >> cellShift[0]][rgb[1] >> cellShift[1]][rgb[2] >> cellShift[2]];
        if (cell != UINT16_MAX)
            ++cell;
    }
}

int chooseColours(ColourHistogram& histogram, int maxColours, std::uint8_t* red, std::uint8_t* green,
                  std::uint8_t* blue) {
    Box boxes[256];
    int boxCount = 1;
    boxes[0] = {{0, 0, 0}, {cellCount[0] - 1, cellCount[1] - 1, cellCount[2] - 1}, 0, 0};
    shrink(histogram, boxes[0]);
    while (boxCount < maxColours) {
        Box* box = boxToSplit(boxes, boxCount, boxCount * 2 <= maxColours);
        if (!box)
            break;
        split(histogram, *box, boxes[boxCount++]);
    }
    std::uint8_t* map[axes] = {red, green, blue};
    for (int i = 0; i < boxCount; ++i) {
        int colour[axes];
        averageColour(histogram, boxes[i], colour);
        for (int axis = 0; axis < axes; ++axis)
            map[axis][i] = static_cast<std::uint8_t>(colour[axis]);
    }
    clearHistogram(histogram);
    return boxCount;
}

std::size_t ditherErrorCount(int width) {
    return 2 * (static_cast<std::size_t>(width) + 2) * axes;
}

void mapRowDithered(ColourHistogram& histogram, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, int colours, const std::uint8_t* rgb, std::uint8_t* indices,
                    int width, DitherError* errors, bool rightToLeft) {
    const std::uint8_t* const map[axes] = {red, green, blue};
    const std::size_t rowErrors = ditherErrorCount(width) / 2;
    DitherError* thisRow = errors;  // this row's share, then the next pixel's
    DitherError* nextRow = errors + rowErrors;
    const int step = rightToLeft ? -1 : 1;
    const std::ptrdiff_t ahead = step * axes;
    for (int i = 0, x = rightToLeft ? width - 1 : 0; i < width; ++i, x += step) {
        // Slot 0 and slot width + 1 catch what spills over the row's ends.
        const std::size_t slot = (static_cast<std::size_t>(x) + 1) * axes;
        int target[axes];
        int cell[axes];
        for (int axis = 0; axis < axes; ++axis) {
            const int error = limitError((thisRow[slot + axis] + 8) >> 4);
            target[axis] = std::clamp(rgb[x * axes + axis] + error, 0, 255);
            cell[axis] = target[axis] >> cellShift[axis];
        }
        std::uint16_t& cached = histogram.cells[cell[0]][cell[1]][cell[2]];
        if (!cached)
            cached = static_cast<std::uint16_t>(nearestColour(cell, map, colours) + 1);
        const int index = cached - 1;
        indices[x] = static_cast<std::uint8_t>(index);
        for (int axis = 0; axis < axes; ++axis) {
            const int error = target[axis] - map[axis][index];
            thisRow[slot + ahead + axis] += error * 7;
            nextRow[slot - ahead + axis] += error * 3;
            nextRow[slot + axis] += error * 5;
            nextRow[slot + ahead + axis] += error;
        }
    }
    std::memcpy(thisRow, nextRow, rowErrors * sizeof(DitherError));
    std::memset(nextRow, 0, rowErrors * sizeof(DitherError));
}

void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        // With the inks as "amount of paper showing", each channel is its
        // ink's share times black's.
        const int flip = inverted ? 0 : 255;
        const int key = flip ^ cmyk[3];
        for (int channel = 0; channel < 3; ++channel) {
            rgb[channel] = static_cast<std::uint8_t>(((flip ^ cmyk[channel]) * key + 127) / 255);
        }
    }
}
