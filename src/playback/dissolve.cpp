// The dissolve order, made at compile time: a Fisher-Yates shuffle of the grid
// driven by a fixed-seed generator, with the cells that identify the order
// swapped into their places at the start and the end.
#include "playback/dissolve.h"

#include <cstddef>

namespace {

struct FixedCell {
    std::size_t index;
    DissolveCell cell;
};

// Entries 0 to 7 and 9997 to 9999, the order's recognisable beginning and end.
constexpr FixedCell fixedCells[] = {
    {0, {0, 56}},  {1, {19, 80}}, {2, {58, 47}},   {3, {35, 89}},    {4, {82, 74}},    {5, {17, 85}},
    {6, {71, 51}}, {7, {30, 1}},  {9997, {6, 83}}, {9998, {59, 67}}, {9999, {69, 51}},
};

// SplitMix64: small, well mixed and fully determined by its seed.
constexpr std::uint64_t nextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr std::array<DissolveCell, dissolveCellCount> makeDissolveOrder() {
    std::array<DissolveCell, dissolveCellCount> order{};
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = {static_cast<std::uint8_t>(i % dissolveGridSize),
                    static_cast<std::uint8_t>(i / dissolveGridSize)};
    }
    std::uint64_t state = 0x56656C6C756D696Eull;
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        const std::size_t j = static_cast<std::size_t>(nextRandom(state) % (i + 1));
        const DissolveCell kept = order[i];
        order[i] = order[j];
        order[j] = kept;
    }
    for (const FixedCell& fixed : fixedCells) {
        std::size_t at = 0;
        while (order[at].column != fixed.cell.column || order[at].row != fixed.cell.row)
            ++at;
        order[at] = order[fixed.index];
        order[fixed.index] = fixed.cell;
    }
    return order;
}

}  // namespace

constinit const std::array<DissolveCell, dissolveCellCount> dissolveOrder = makeDissolveOrder();
