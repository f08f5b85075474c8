// Whole-frame comparison for the tests: on a mismatch the actual, expected and
// difference pictures are written as PNG files into the running test's own
// output folder, which the returned message names. And PNG files read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/host/host.h"

// Empty when actual matches expected (0x00RRGGBB, rows top-down), else how many
// pixels differ, the first of them and the folder holding actual.png,
// expected.png and diff.png. outputRoot is the program's output folder in the
// build tree; each failing comparison gets its own folder under it, named
// after the test.
std::string compareFrames(const FrameView& actual, const FrameView& expected, const std::string& outputRoot);

// An 8-bit RGB PNG file's pixels as 0x00RRGGBB, rows top-down; width 0 when
// the file cannot be read as one.
struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    FrameView view() const { return {pixels.data(), width, height, width}; }
};
PngPixels readPng(const std::string& path);
