// The pixel memory one picture of a show may take.
//
// Only the pictures around the slide on screen are held (picture/decoder.h),
// so what decides whether a picture's rows can be had is its own size against
// the budget: the same pictures are refused in every run, with any number of
// threads and whichever pictures happen to be held, and the refusal is known
// from the picture's header alone.
#pragma once

#include <cstdint>

// What a decode is charged to: the most bytes its pixel rows may take.
struct PixelCharge {
    std::uint64_t budgetBytes;
};

// The charge of the show loaded last; the decodes of its pictures while the
// show plays use it too, so that they are refused exactly where the load's
// were. Set by the loader before its first decode.
extern PixelCharge showPixelCharge;
