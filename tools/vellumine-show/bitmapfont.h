// A small fixed-width bitmap font for the labels vellumine-show draws: the
// printable ASCII characters of the 6 x 13 "fixed" font of the X Window System
// (misc-fixed, semi-condensed, ISO 8859-1; public domain: "Public domain font.
// Share and enjoy."), taken from Debian's xfonts-base. Embedded, so that a
// label has the same pixels on every machine and needs no font files.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int glyphWidth = 6;
inline constexpr int glyphHeight = 13;

// Draws text with its top-left corner at x, y into 0x00RRGGBB pixels (rows
// top-down, stride in pixels), clipped to the width x height area and to
// maxWidth pixels of text. A character outside printable ASCII shows as '?'.
// Returns the width drawn in pixels.
int drawText(std::uint32_t* pixels, int stride, int width, int height, int x, int y, std::string_view text,
             std::uint32_t colour, int maxWidth);
