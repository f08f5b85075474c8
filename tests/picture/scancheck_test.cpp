// The reading of a scan's codes, on small scans written bit by bit: what it
// calls clean, and every way the data can fall short of that.
#include "picture/scancheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One table for both kinds of code:
//   0     symbol 0x00: a DC difference of no bits; in AC, the end of the block
//   10    symbol 0x01: one value bit (a coefficient after no zeros)
//   110   symbol 0xF0: sixteen zeros in AC
//   1110  symbol 0x0F: fifteen value bits
// and four ones or more begin no code.
ScanHuffmanTable smallTable() {
    ScanHuffmanTable table{};
    table.counts[1] = table.counts[2] = table.counts[3] = table.counts[4] = 1;
    table.symbols[0] = 0x00;
    table.symbols[1] = 0x01;
    table.symbols[2] = 0xF0;
    table.symbols[3] = 0x0F;
    return table;
}

// Entropy-coded bytes written from a string of '0' and '1' (spaces ignored),
// with a zero stuffed after each 0xFF, and markers and raw bytes as given.
class ScanWriter {
  public:
    ScanWriter& bits(const std::string& text) {
        for (char bit : text) {
            if (bit == ' ')
                continue;
            byte_ = static_cast<std::uint8_t>(byte_ << 1 | (bit == '1'));
            if (++held_ == 8)
                put(true);
        }
        return *this;
    }
    // Fills the last byte with ones, as encoders do.
    ScanWriter& pad() {
        while (held_ != 0)
            bits("1");
        return *this;
    }
    ScanWriter& raw(std::vector<std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ScanWriter& unstuffed(const std::string& text) {
        stuff_ = false;
        bits(text);
        stuff_ = true;
        return *this;
    }
    std::vector<std::uint8_t> bytes() const { return bytes_; }

  private:
    void put(bool data) {
        bytes_.push_back(byte_);
        if (data && stuff_ && byte_ == 0xFF)
            bytes_.push_back(0);
        byte_ = 0;
        held_ = 0;
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t byte_ = 0;
    int held_ = 0;
    bool stuff_ = true;
};

const std::vector<std::uint8_t> endMarker = {0xFF, 0xD9};

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

ScanVerdict readBytes(const std::vector<std::uint8_t>& data, std::uint64_t mcus, std::uint32_t restartInterval,
                      int blocksInMcu = 1, bool stop = false) {
    const ScanHuffmanTable table = smallTable();
    ScanLayout layout{};
    layout.blocksInMcu = blocksInMcu;
    for (int block = 0; block < blocksInMcu; ++block)
        layout.dcTable[block] = layout.acTable[block] = &table;
    layout.mcus = mcus;
    layout.restartInterval = restartInterval;
    std::FILE* file = std::tmpfile();
    EXPECT_NE(file, nullptr);
    std::fwrite(data.data(), 1, data.size(), file);
    std::rewind(file);
    // A buffer much smaller than the data, so that reads cross it.
    std::uint8_t buffer[64];
    const std::atomic<bool> stopped{stop};
    const ScanVerdict verdict = readScanData(file, layout, buffer, sizeof buffer, stopped);
    std::fclose(file);
    return verdict;
}

const char* name(ScanVerdict verdict) {
    switch (verdict) {
        case ScanVerdict::clean:
            return "clean";
        case ScanVerdict::unsure:
            return "unsure";
        case ScanVerdict::stopped:
            return "stopped";
    }
    return "?";
}

}  // namespace

TEST(ScanCheckTest, CleanOnlyWhereTheLibraryCouldMeetNothingToSay) {
    // An empty block: no DC bits, then the end of the block.
    const std::string empty = "0 0";
    // A block of 63 one-bit coefficients needs no end of block.
    const std::string full = "0" + repeat("10 1", 63);
    // Three runs of sixteen zeros, then fifteen coefficients: 63 again.
    const std::string zeros = "0" + repeat("110", 3) + repeat("10 0", 15);
    // Fifteen value bits of ones make a 0xFF byte, which is stuffed.
    const std::string ones = "0 1110 111111111111111 0";
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::uint64_t mcus;
        std::uint32_t restartInterval;
        ScanVerdict verdict;
    };
    const Case cases[] = {
        {"four empty blocks", ScanWriter().bits(repeat(empty, 4)).raw(endMarker).bytes(), 4, 0, ScanVerdict::clean},
        {"padding ones fill the last byte", ScanWriter().bits(repeat(empty, 3)).pad().raw(endMarker).bytes(), 3, 0,
         ScanVerdict::clean},
        {"a full block then an empty one", ScanWriter().bits(full + empty).pad().raw(endMarker).bytes(), 2, 0,
         ScanVerdict::clean},
        {"runs of zeros", ScanWriter().bits(zeros + empty).pad().raw(endMarker).bytes(), 2, 0, ScanVerdict::clean},
        {"a stuffed 0xFF", ScanWriter().bits(repeat(ones, 3)).pad().raw(endMarker).bytes(), 3, 0,
         ScanVerdict::clean},
        {"restart markers in turn",
         ScanWriter()
             .bits(repeat(empty, 2)).pad().raw({0xFF, 0xD0})
             .bits(repeat(empty, 2)).pad().raw({0xFF, 0xD1})
             .bits(empty).pad().raw(endMarker).bytes(),
         5, 2, ScanVerdict::clean},
        // A bad code at the very end: a reading that skipped it as an end of
        // block would find the data ending cleanly.
        {"a code the table lacks", ScanWriter().bits("0 11111111111111111").pad().raw(endMarker).bytes(), 1, 0,
         ScanVerdict::unsure},
        {"a block running into the end marker", ScanWriter().bits(repeat(empty, 4)).raw(endMarker).bytes(), 5, 0,
         ScanVerdict::unsure},
        {"value bits running into the end marker", ScanWriter().bits("000000 10").raw(endMarker).bytes(), 4, 0,
         ScanVerdict::unsure},
        {"a whole byte left over", ScanWriter().bits(repeat(empty, 4)).raw({0x00}).raw(endMarker).bytes(), 4, 0,
         ScanVerdict::unsure},
        {"no end marker", ScanWriter().bits(repeat(empty, 4)).bytes(), 4, 0, ScanVerdict::unsure},
        {"another marker at the end", ScanWriter().bits(repeat(empty, 4)).raw({0xFF, 0xD8}).bytes(), 4, 0,
         ScanVerdict::unsure},
        {"fill bytes before the end marker", ScanWriter().bits(repeat(empty, 4)).raw({0xFF, 0xFF, 0xD9}).bytes(), 4,
         0, ScanVerdict::unsure},
        {"a 0xFF not stuffed", ScanWriter().unstuffed(ones).pad().raw(endMarker).bytes(), 1, 0, ScanVerdict::unsure},
        {"a restart marker out of turn",
         ScanWriter().bits(repeat(empty, 2)).pad().raw({0xFF, 0xD1}).bits(repeat(empty, 2)).pad().raw(endMarker)
             .bytes(),
         4, 2, ScanVerdict::unsure},
        {"a restart marker missing", ScanWriter().bits(repeat(empty, 4)).pad().raw(endMarker).bytes(), 4, 2,
         ScanVerdict::unsure},
        {"a byte before a restart marker",
         ScanWriter().bits(repeat(empty, 2)).pad().raw({0x00, 0xFF, 0xD0}).bits(repeat(empty, 2)).pad()
             .raw(endMarker).bytes(),
         4, 2, ScanVerdict::unsure},
        {"a restart marker after the last block",
         ScanWriter().bits(repeat(empty, 2)).pad().raw({0xFF, 0xD0}).raw(endMarker).bytes(), 2, 2,
         ScanVerdict::unsure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(name(readBytes(c.data, c.mcus, c.restartInterval)), name(c.verdict));
    }
}

// An MCU of several blocks reads each in turn, and a stop is heeded.
TEST(ScanCheckTest, ReadsEveryBlockOfAnMcuAndStopsWhenAsked) {
    const std::vector<std::uint8_t> sixBlocks =
        ScanWriter().bits(repeat("0 0", 6) + "0 10 1 0" + repeat("0 0", 5)).pad().raw(endMarker).bytes();
    EXPECT_STREQ(name(readBytes(sixBlocks, 2, 0, 6)), "clean");
    EXPECT_STREQ(name(readBytes(sixBlocks, 3, 0, 6)), "unsure");
    EXPECT_STREQ(name(readBytes(sixBlocks, 2, 0, 6, true)), "stopped");
}
