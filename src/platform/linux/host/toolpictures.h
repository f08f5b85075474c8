// What vellumine-show's info and preview need of the drawing system: the
// player's message boxes as lines on standard error, a memory drawing context
// whose pixels are read back, and a PNG picture written of them. Plain C++
// over the names of platform/winapi.h, so that the Windows tool implements the
// same over the system's own GDI (windows/toolpictures.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "platform/winapi.h"

// From now on every message box the player's code puts up (the decoder's, for
// a picture it cannot take) is one line on standard error, "caption: text",
// and is answered at once as no one being there would answer it.
void messageBoxesToStandardError();

// A memory drawing context with a bitmap of its own, width x height, for the
// player's drawing code to draw into.
class PixelCanvas {
  public:
    PixelCanvas(int width, int height);
    ~PixelCanvas();
    PixelCanvas(const PixelCanvas&) = delete;
    PixelCanvas& operator=(const PixelCanvas&) = delete;

    HDC dc() const { return dc_; }
    // The pixels drawn so far, 0x00RRGGBB, rows top-down, stride() apart
    // (in pixels); null when the bitmap could not be made.
    const std::uint32_t* pixels() const;
    int stride() const;

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    // The Windows side's own: a DIB section's pixels and row length (the
    // software GDI reads its bitmaps through the headless display instead).
    [[maybe_unused]] void* bits_ = nullptr;
    [[maybe_unused]] int width_ = 0;
};

// A 24-bit RGB PNG of width x height pixels (0x00RRGGBB, rows top-down,
// stride in pixels); whether it was written whole.
bool writePngPicture(const std::string& path, const std::uint32_t* pixels, int width, int height, int stride);
