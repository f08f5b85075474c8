// The slide kinds and the few drawing operations every phase step is made of.
// The kind table is the one place that knows kinds: each kind prepares and
// releases its surface and draws blocks and whole slides its own way (picture
// slides copy from the slide surface, video slides draw a frame of their open
// video); any other kind, and a video whose open failed, draws nothing.
//
// Coordinates are window pixels, rectangles exclude their right column and
// bottom row. Everything here runs on the window's thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

#include "platform/winapi.h"
#include "show/showfile.h"

// v truncated toward zero, saturated to the 32-bit range (NaN gives 0), so that
// no size from a file or a zero scale makes an undefined conversion.
inline std::int32_t truncToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Integer halving toward zero (-5 / 2 = -2), as C++ division does.
inline std::int32_t half(std::int32_t v) {
    return v / 2;
}

// What one slide kind does. prepare builds the slide's surface and sets
// slideWidth and slideHeight (0 when it cannot, else 1); prepareAhead, where
// the kind has one, starts making the surface of a slide that plays next, for
// its prepare to take; release gives back whatever the kind may hold, and
// does nothing when it holds nothing; the three drawing operations are those
// of the primitives below.
struct SlideKindEntry {
    SlideKind kind;
    int (*prepare)(SlideRecord& slide);
    void (*prepareAhead)(SlideRecord& slide);
    void (*release)();
    BOOL (*copyBlock)
    (std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double sourceX, double sourceY,
     double sourceWidth, double sourceHeight);
    void (*drawWhole)(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                      float fraction);
    void (*drawInPlace)(std::int32_t x, std::int32_t y, float fraction);
};

std::span<const SlideKindEntry> slideKinds();
// The kind's entry, null for a kind the table does not hold.
const SlideKindEntry* slideKindOf(SlideKind kind);

// Copies the block of the slide at source (sourceX, sourceY) of size
// sourceWidth x sourceHeight, in slide pixels, unscaled to (x, y) of size
// width x height on the window. A picture copies from the surface at the
// truncated source origin; a video stretches the source rectangle divided by
// videoScale from its first frame. Returns what the picture's copy reported,
// TRUE when nothing was copied.
BOOL copySlideBlock(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double sourceX,
                    double sourceY, double sourceWidth, double sourceHeight);

// The whole slide stretched into (x, y, width, height), the video at fraction.
void drawWholeSlide(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float fraction);

// The whole slide at its own size with its top-left corner at (x, y), the
// video at fraction: a picture copies its surface unscaled.
void drawSlideInPlace(std::int32_t x, std::int32_t y, float fraction);

// Fills left, top to right, bottom (exclusive) with blackBrush.
void fillBlack(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
