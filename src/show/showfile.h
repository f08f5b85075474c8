// The show file's two records, ShowHeader and SlideRecord, as the program keeps
// them in memory, and their conversion from and to the file's bytes.
//
// The file is little-endian with fixed-size records. Only the fields the file
// supplies are read from it; run-time slots (paths, the decoded picture, the
// palette, the video slot, the list link) always start empty after parsing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winapi.h"

inline constexpr std::size_t showHeaderSize = 3412;
inline constexpr std::size_t slideRecordSize = 3432;
inline constexpr std::size_t showTextSize = 256;
inline constexpr std::size_t effectNameSize = 64;

enum SlideKind : std::int32_t { slideKindPicture = 1, slideKindVideo = 2 };

struct ShowHeader {
    char creatorText[showTextSize];    // offset 260
    char copyrightText[showTextSize];  // offset 516
    std::int32_t slideCount;           // offset 772; 0 or less means none
    std::int32_t logoKind;             // offset 776; not acted on
    std::int32_t logoSize;             // offset 1856
    std::int32_t backgroundSoundSize;  // offset 2376
    std::int32_t musicSize;            // offset 2892
    std::int32_t smoothScaling;        // offset 3408
    // Run-time: paths of the temporary media files, empty when none was made.
    char logoPath[showTextSize];
    char backgroundSoundPath[showTextSize];
    char musicPath[showTextSize];
};

struct SlideRecord {
    std::int32_t kind;                   // offset 260
    char inEffectName[effectNameSize];   // offset 3208
    double inSeconds;                    // offset 3272
    char motionName[effectNameSize];     // offset 3280
    double holdSeconds;                  // offset 3344
    char outEffectName[effectNameSize];  // offset 3352
    double outSeconds;                   // offset 3416
    std::int32_t placement;              // offset 3424
    std::int32_t mediaSize;              // offset 2424
    std::int32_t soundSize;              // offset 2948

    // Run-time: the decoded picture. pictureHeader and colourTable stand
    // together so that they form one 8-bit BITMAPINFO block.
    HPALETTE picturePalette;
    BITMAPINFOHEADER pictureHeader;
    RGBQUAD colourTable[256];
    std::uint8_t* pixels;
    std::int32_t pixelsSize;

    // Run-time: the earlier slide of the same picture whose pixel rows this
    // slide shows and does not own; null when the slide owns its own.
    SlideRecord* sharedPicture;
    // Run-time: non-zero when the pixel rows are decoded again from mediaPath
    // when the slide comes and given back when it has gone (the loader's
    // pictures); zero when the rows stay as they are.
    std::int32_t pictureOnDemand;

    // Run-time: temporary media files, the open video and the list link.
    char mediaPath[showTextSize];
    char soundPath[showTextSize];
    std::int32_t videoSlot;
    SlideRecord* next;
};

static_assert(offsetof(SlideRecord, colourTable) ==
              offsetof(SlideRecord, pictureHeader) + sizeof(BITMAPINFOHEADER));

// The decoded picture's header and colour table as one BITMAPINFO.
inline BITMAPINFO* pictureInfo(SlideRecord& slide) {
    return reinterpret_cast<BITMAPINFO*>(&slide.pictureHeader);
}
inline const BITMAPINFO* pictureInfo(const SlideRecord& slide) {
    return reinterpret_cast<const BITMAPINFO*>(&slide.pictureHeader);
}

// Fills every field the file supplies from the record's bytes and empties the
// run-time slots (videoSlot -1). Texts end at their first NUL or at the end of
// their field; the in-memory copy is always NUL-terminated.
void parseShowHeader(const std::uint8_t (&bytes)[showHeaderSize], ShowHeader& header);
void parseSlideRecord(const std::uint8_t (&bytes)[slideRecordSize], SlideRecord& slide);

// Writes the records as the file holds them, reserved and run-time bytes zero.
void writeShowHeader(const ShowHeader& header, std::uint8_t (&bytes)[showHeaderSize]);
void writeSlideRecord(const SlideRecord& slide, std::uint8_t (&bytes)[slideRecordSize]);
