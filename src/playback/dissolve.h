// DissolveOrder: the fixed, scattered order in which Pixel In builds a slide
// up and Pixel Out covers it, as the cells of a 100 x 100 grid. The table is a
// constant, so any thread may read it.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int dissolveGridSize = 100;
inline constexpr int dissolveCellCount = dissolveGridSize * dissolveGridSize;

// Grid coordinates 0 to 99, not pixels; two bytes, column first.
struct DissolveCell {
    std::uint8_t column;
    std::uint8_t row;
};
static_assert(sizeof(DissolveCell) == 2);

// Every cell exactly once, identical on every run; read-only.
extern const std::array<DissolveCell, dissolveCellCount> dissolveOrder;
