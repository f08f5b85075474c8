// Colour reduction for pictures the JPEG library cannot quantise itself
// (CMYK and YCCK): RGB conversion, a colour histogram, median-cut choice of at
// most 256 colours and Floyd-Steinberg mapping, one row at a time, so that no
// full-colour copy of the picture is ever held.
//
// All storage is the caller's (the decoder takes it from the library's memory
// pools); nothing here allocates. Single-threaded use per histogram.
#pragma once

#include <cstddef>
#include <cstdint>

// Counts of pixels per colour cell: 5 bits of red, 6 of green, 5 of blue.
// Counts saturate at 65535. After chooseColours the same cells serve as the
// cache of nearest colours (0 unknown, else index + 1).
struct ColourHistogram {
    std::uint16_t cells[32][64][32];
};

void clearHistogram(ColourHistogram& histogram);
// Adds width RGB pixels (3 bytes each, red first).
void countColours(ColourHistogram& histogram, const std::uint8_t* rgb, int width);
// Chooses at most maxColours (1 to 256) colours by median cut of the counted
// pixels, writes their red, green and blue samples to the three arrays and
// returns how many were chosen. Prepares the histogram for mapRowDithered.
int chooseColours(ColourHistogram& histogram, int maxColours, std::uint8_t* red, std::uint8_t* green,
                  std::uint8_t* blue);

// Diffused error of one sample, in sixteenths.
using DitherError = std::int32_t;
// The error buffer mapRowDithered needs for rows of width pixels; zero it
// before the first row of a picture.
std::size_t ditherErrorCount(int width);
// Maps width RGB pixels to colour indices with Floyd-Steinberg error
// diffusion carried from the previous row through errors; rows are walked
// right to left when rightToLeft, so alternate it from row to row.
void mapRowDithered(ColourHistogram& histogram, const std::uint8_t* red, const std::uint8_t* green,
                    const std::uint8_t* blue, int colours, const std::uint8_t* rgb, std::uint8_t* indices,
                    int width, DitherError* errors, bool rightToLeft);

// Converts width CMYK pixels to RGB. Adobe pictures store the inks inverted
// (255 means no ink), which is what inverted says.
void cmykToRgb(const std::uint8_t* cmyk, std::uint8_t* rgb, int width, bool inverted);
