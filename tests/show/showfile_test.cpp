// The records' fields at their offsets, read from hand-laid bytes; texts, and
// the run-time slots that the file's bytes never fill.
#include "show/showfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void put32(std::uint8_t* bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void putDouble(std::uint8_t* bytes, std::size_t offset, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (std::size_t i = 0; i < 8; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}
void putText(std::uint8_t* bytes, std::size_t offset, const char* text, std::size_t length) {
    std::memcpy(bytes + offset, text, length);
}

TEST(ShowFileRecords, HeaderFieldsStandAtTheirOffsets) {
    std::uint8_t bytes[showHeaderSize];
    std::memset(bytes, 0xA5, sizeof bytes);  // reserved and run-time bytes hold junk
    putText(bytes, 260, "Creator\0junk", 12);
    putText(bytes, 516, "Copyright", 10);
    put32(bytes, 772, 0xFFFFFFFE);
    put32(bytes, 776, 1);
    put32(bytes, 1856, 1000);
    put32(bytes, 2376, 0x01020304);
    put32(bytes, 2892, 500);
    put32(bytes, 3408, 7);

    ShowHeader header;
    std::memset(&header, 0x5A, sizeof header);
    parseShowHeader(bytes, header);
    EXPECT_STREQ(header.creatorText, "Creator");
    EXPECT_STREQ(header.copyrightText, "Copyright");
    EXPECT_EQ(header.slideCount, -2);
    EXPECT_EQ(header.logoKind, 1);
    EXPECT_EQ(header.logoSize, 1000);
    EXPECT_EQ(header.backgroundSoundSize, 0x01020304);
    EXPECT_EQ(header.musicSize, 500);
    EXPECT_EQ(header.smoothScaling, 7);
    EXPECT_STREQ(header.logoPath, "");
    EXPECT_STREQ(header.backgroundSoundPath, "");
    EXPECT_STREQ(header.musicPath, "");
}

TEST(ShowFileRecords, SlideFieldsStandAtTheirOffsetsAndRunTimeSlotsStartEmpty) {
    std::uint8_t bytes[slideRecordSize];
    std::memset(bytes, 0xA5, sizeof bytes);
    put32(bytes, 260, 2);
    put32(bytes, 2424, 20000);
    put32(bytes, 2948, 0x80000000);
    putText(bytes, 3208, "Zoom In\0Pixel In", 16);
    putDouble(bytes, 3272, 1.5);
    putText(bytes, 3280, "Diagonal Up Right To Left", 26);
    putDouble(bytes, 3344, 3.25);
    std::memset(bytes + 3352, 'x', effectNameSize);  // no NUL inside the field
    putDouble(bytes, 3416, -0.0);
    put32(bytes, 3424, 9);

    SlideRecord slide;
    std::memset(&slide, 0x5A, sizeof slide);
    parseSlideRecord(bytes, slide);
    EXPECT_EQ(slide.kind, 2);
    EXPECT_EQ(slide.mediaSize, 20000);
    EXPECT_EQ(slide.soundSize, INT32_MIN);
    EXPECT_STREQ(slide.inEffectName, "Zoom In");
    EXPECT_EQ(slide.inSeconds, 1.5);
    EXPECT_STREQ(slide.motionName, "Diagonal Up Right To Left");
    EXPECT_EQ(slide.holdSeconds, 3.25);
    EXPECT_EQ(std::string(slide.outEffectName), std::string(effectNameSize - 1, 'x'));
    EXPECT_TRUE(std::signbit(slide.outSeconds));
    EXPECT_EQ(slide.placement, 9);

    EXPECT_EQ(slide.picturePalette, nullptr);
    EXPECT_EQ(slide.pixels, nullptr);
    EXPECT_EQ(slide.pixelsSize, 0);
    EXPECT_EQ(slide.pictureHeader.biSize, 0u);
    EXPECT_EQ(slide.colourTable[255].rgbRed, 0);
    EXPECT_STREQ(slide.mediaPath, "");
    EXPECT_STREQ(slide.soundPath, "");
    EXPECT_EQ(slide.videoSlot, -1);
    EXPECT_EQ(slide.next, nullptr);
}

TEST(ShowFileRecords, WrittenRecordsReadBackAndKeepReservedBytesZero) {
    SlideRecord slide{};
    slide.kind = 1;
    slide.mediaSize = 123;
    slide.soundSize = 45;
    std::strcpy(slide.inEffectName, "Vertical Blind In");
    std::strcpy(slide.motionName, "Square");
    std::strcpy(slide.outEffectName, "Pixel Out");
    slide.inSeconds = 0.1;
    slide.holdSeconds = 1e9;
    slide.outSeconds = 2;
    slide.placement = 4;
    std::strcpy(slide.mediaPath, "/tmp/must-not-be-written");
    slide.pixelsSize = 99;

    std::uint8_t bytes[slideRecordSize];
    writeSlideRecord(slide, bytes);
    SlideRecord back;
    parseSlideRecord(bytes, back);
    EXPECT_EQ(back.kind, 1);
    EXPECT_EQ(back.mediaSize, 123);
    EXPECT_EQ(back.soundSize, 45);
    EXPECT_STREQ(back.inEffectName, "Vertical Blind In");
    EXPECT_STREQ(back.motionName, "Square");
    EXPECT_STREQ(back.outEffectName, "Pixel Out");
    EXPECT_EQ(back.inSeconds, 0.1);
    EXPECT_EQ(back.holdSeconds, 1e9);
    EXPECT_EQ(back.outSeconds, 2);
    EXPECT_EQ(back.placement, 4);
    // Only the file's fields are written: run-time slots and reserved ranges are zero.
    for (std::size_t offset : {0u, 256u, 264u, 1332u, 1336u, 2428u, 2684u, 2952u, 3428u}) {
        EXPECT_EQ(bytes[offset], 0) << offset;
    }

    ShowHeader header{};
    std::strcpy(header.creatorText, "c");
    header.slideCount = 3;
    header.smoothScaling = 1;
    std::strcpy(header.logoPath, "/tmp/nor-this");
    std::uint8_t headerBytes[showHeaderSize];
    writeShowHeader(header, headerBytes);
    ShowHeader headerBack;
    parseShowHeader(headerBytes, headerBack);
    EXPECT_STREQ(headerBack.creatorText, "c");
    EXPECT_EQ(headerBack.slideCount, 3);
    EXPECT_EQ(headerBack.smoothScaling, 1);
    EXPECT_EQ(headerBytes[2116], 0);
}

}  // namespace
