// Whole-frame comparison for the tests: on a mismatch the actual, expected and
// difference pictures are written as PNG files into the running test's own
// output folder, which the returned message names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/host/host.h"

// Empty when actual matches expected (0x00RRGGBB, rows top-down), else how many
// pixels differ, the first of them and the folder holding actual.png,
// expected.png and diff.png. outputRoot is the program's output folder in the
// build tree; each failing comparison gets its own folder under it, named
// after the test.
std::string compareFrames(const FrameView& actual, const FrameView& expected, const std::string& outputRoot);
