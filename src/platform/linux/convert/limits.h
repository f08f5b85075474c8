// The converters' limits, shared by the plugin and by the JPEGs told and
// checked without it (plainjpeg.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// What the converters take, so that no file makes a conversion run without
// end or hold more than about a gigabyte (each refused with a message naming
// the file and the limit; README.md and vellumine-show(1) list them):
// pictures of up to 200 million pixels (100 million in the formats whose
// readers decode the whole picture at once, fewer for a large progressive
// JPEG: picture.cpp; all told from the header, before any pixel is
// decoded); videos to convert of frames up to 8192x8192, lasting up
// to 10 minutes (by the file's length and by the frames' timestamps while
// converting) and of up to 144 000 frames (10 minutes at 240 a second);
// sounds to convert of up to an hour; and no converted medium over 512 MB.
constexpr std::uint64_t maxPicturePixels = 200'000'000;
constexpr int maxVideoFrameSide = 8192;
constexpr double maxVideoSeconds = 600;
constexpr std::int64_t maxVideoFrames = 144'000;
constexpr double maxSoundSeconds = 3600;
constexpr std::size_t maxConvertedBytes = std::size_t{512} << 20;

// The JPEG library holds every coefficient of a progressive JPEG (two bytes
// a sample) until the last scan is read: so that it stays well inside the
// converters' gigabyte, also when the picture is then held whole to be
// turned, a progressive JPEG may have at most this many bytes of them (70
// million pixels in 4:4:4, 140 million in 4:2:0).
constexpr double maxProgressiveCoefficientBytes = 400.0 * (1 << 20);
