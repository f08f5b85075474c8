// Fixtures for the screen saver tests.
#include "fixtures.h"


#include <cstdio>
#include <cstdlib>
#include <vector>

// The row callback ignores its row number, since all rows are alike, and writes three bytes a
// pixel in the order red, green, blue.
Bytes makeFlatJpeg(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return encodeJpeg(width, height, 100, [&](int, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            row[x * 3] = red;
            row[x * 3 + 1] = green;
            row[x * 3 + 2] = blue;
        }
    });
}

TestSlide flatSlide(int width, int height, std::uint32_t rgb, const char* in, double inSeconds,
                    const char* motion, double holdSeconds, const char* out, double outSeconds,
                    int placement) {
    // The casts keep the low byte of each shift, so 0xC03020 splits into 0xC0, 0x30 and 0x20.
    TestSlide slide =
        pictureSlide(makeFlatJpeg(width, height, static_cast<std::uint8_t>(rgb >> 16),
                                  static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)),
                     in, motion, out);
    slide.record.inSeconds = inSeconds;
    slide.record.holdSeconds = holdSeconds;
    slide.record.outSeconds = outSeconds;
    slide.record.placement = placement;
    return slide;
}

bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        // Both channels become int before the subtraction, because an unsigned difference would
        // wrap below zero. Bits 24 to 31 are not compared. With tolerance 4, 0xC0 matches 0xC4 but
        // not 0xC5.
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance)
            return false;
    }
    return true;
}
