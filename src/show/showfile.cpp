// Field-by-field conversion between the show file's little-endian records and
// the in-memory ShowHeader and SlideRecord.
#include "show/showfile.h"

#include <cstring>

namespace {

std::int32_t readInt32(const std::uint8_t* bytes, std::size_t offset) {
    const std::uint8_t* p = bytes + offset;
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

double readDouble(const std::uint8_t* bytes, std::size_t offset) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | bytes[offset + static_cast<std::size_t>(i)];
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A text ends at its first NUL or at the end of its field; the copy always
// ends with a NUL, so a full field keeps its first size - 1 characters.
template <std::size_t N>
void readText(const std::uint8_t* bytes, std::size_t offset, char (&text)[N]) {
    std::size_t length = 0;
    while (length < N - 1 && bytes[offset + length] != 0)
        ++length;
    std::memcpy(text, bytes + offset, length);
    std::memset(text + length, 0, N - length);
}

void writeInt32(std::uint8_t* bytes, std::size_t offset, std::int32_t value) {
    auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void writeDouble(std::uint8_t* bytes, std::size_t offset, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

template <std::size_t N>
void writeText(std::uint8_t* bytes, std::size_t offset, const char (&text)[N]) {
    std::size_t length = strnlen(text, N - 1);
    std::memcpy(bytes + offset, text, length);
}

}  // namespace

void parseShowHeader(const std::uint8_t (&bytes)[showHeaderSize], ShowHeader& header) {
    header = {};
    readText(bytes, 260, header.creatorText);
    readText(bytes, 516, header.copyrightText);
    header.slideCount = readInt32(bytes, 772);
    header.logoKind = readInt32(bytes, 776);
    header.logoSize = readInt32(bytes, 1856);
    header.backgroundSoundSize = readInt32(bytes, 2376);
    header.musicSize = readInt32(bytes, 2892);
    header.smoothScaling = readInt32(bytes, 3408);
}

void parseSlideRecord(const std::uint8_t (&bytes)[slideRecordSize], SlideRecord& slide) {
    slide = {};
    slide.kind = readInt32(bytes, 260);
    slide.mediaSize = readInt32(bytes, 2424);
    slide.soundSize = readInt32(bytes, 2948);
    readText(bytes, 3208, slide.inEffectName);
    slide.inSeconds = readDouble(bytes, 3272);
    readText(bytes, 3280, slide.motionName);
    slide.holdSeconds = readDouble(bytes, 3344);
    readText(bytes, 3352, slide.outEffectName);
    slide.outSeconds = readDouble(bytes, 3416);
    slide.placement = readInt32(bytes, 3424);
    slide.videoSlot = -1;
}

void writeShowHeader(const ShowHeader& header, std::uint8_t (&bytes)[showHeaderSize]) {
    std::memset(bytes, 0, showHeaderSize);
    writeText(bytes, 260, header.creatorText);
    writeText(bytes, 516, header.copyrightText);
    writeInt32(bytes, 772, header.slideCount);
    writeInt32(bytes, 776, header.logoKind);
    writeInt32(bytes, 1856, header.logoSize);
    writeInt32(bytes, 2376, header.backgroundSoundSize);
    writeInt32(bytes, 2892, header.musicSize);
    writeInt32(bytes, 3408, header.smoothScaling);
}

void writeSlideRecord(const SlideRecord& slide, std::uint8_t (&bytes)[slideRecordSize]) {
    std::memset(bytes, 0, slideRecordSize);
    writeInt32(bytes, 260, slide.kind);
    writeInt32(bytes, 2424, slide.mediaSize);
    writeInt32(bytes, 2948, slide.soundSize);
    writeText(bytes, 3208, slide.inEffectName);
    writeDouble(bytes, 3272, slide.inSeconds);
    writeText(bytes, 3280, slide.motionName);
    writeDouble(bytes, 3344, slide.holdSeconds);
    writeText(bytes, 3352, slide.outEffectName);
    writeDouble(bytes, 3416, slide.outSeconds);
    writeInt32(bytes, 3424, slide.placement);
}
