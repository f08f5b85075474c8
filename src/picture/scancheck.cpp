// The reading of a scan's entropy-coded data: canonical Huffman codes taken
// the way the library takes them, through a 64-bit bit reservoir that stops
// at the first marker, with nothing decoded beyond the codes' lengths.
#include "picture/scancheck.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int lookBits = 11;

// A table for reading codes. For each value of the next lookBits bits, an
// entry: 0 when the code they begin is longer; else the symbol (bits 6 to
// 13), whether the value bits that follow the code fit in the lookBits too
// (bit 5), and the bits to take: the code's and, where they fit, its value
// bits (bits 0 to 4). For longer codes, the canonical limits of each length.
struct CodeTable {
    std::uint16_t fast[1 << lookBits];
    std::int32_t maxCode[17];  // the largest code of each length; -1 where there is none
    std::int32_t offset[17];   // a code's symbol index, less the code
    const std::uint8_t* symbols;
    bool dc;  // a DC symbol is the count of value bits; an AC symbol's low four bits are

    int valueBits(int symbol) const { return dc ? symbol : symbol & 15; }
};
constexpr unsigned takesValueBits = 32;

// Codes of each length follow the shorter ones in order, as the file's
// tables define them. False for a table that is not a prefix code (which the
// library would have refused).
bool makeCodeTable(const ScanHuffmanTable& from, bool dc, CodeTable& table) {
    std::fill(std::begin(table.fast), std::end(table.fast), std::uint16_t{0});
    table.dc = dc;
    std::int32_t code = 0;
    int index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = from.counts[length];
        if (index + count > 256 || code + count > (std::int32_t{1} << length))
            return false;
        table.offset[length] = index - code;
        table.maxCode[length] = count > 0 ? code + count - 1 : -1;
        if (length <= lookBits) {
            const int spread = 1 << (lookBits - length);
            for (int i = 0; i < count; ++i) {
                const int symbol = from.symbols[index + i];
                const int whole = length + table.valueBits(symbol);
                const unsigned taken = whole <= lookBits ? takesValueBits | whole : length;
                const auto entry = static_cast<std::uint16_t>(symbol << 6 | taken);
                std::fill_n(table.fast + ((code + i) << (lookBits - length)), spread, entry);
            }
        }
        index += count;
        code = (code + count) << 1;
    }
    table.symbols = from.symbols;
    return true;
}

bool holdsByteFF(std::uint64_t word) {
    const std::uint64_t inverse = ~word;
    return ((inverse - 0x0101010101010101ull) & ~inverse & 0x8080808080808080ull) != 0;
}

// The data's bits, most significant first, with stuffed zero bytes removed;
// the first marker, or the end of the file, ends them.
class BitReader {
  public:
    BitReader(std::FILE* file, std::uint8_t* buffer, std::size_t size)
        : file_(file), buffer_(buffer), size_(size) {}

    // Holds at least 57 bits unless the data ends first.
    void fill() {
        while (bits_ <= 56 && !ended_) {
            if (end_ - at_ >= 8) {
                std::uint64_t word = 0;
                for (int i = 0; i < 8; ++i)
                    word = word << 8 | buffer_[at_ + i];
                if (!holdsByteFF(word)) {
                    const int bytes = (64 - bits_) >> 3;
                    const int spare = 64 - bits_ - 8 * bytes;
                    held_ |= (word >> bits_) & ~((std::uint64_t{1} << spare) - 1);
                    bits_ += 8 * bytes;
                    at_ += static_cast<std::size_t>(bytes);
                    continue;
                }
            }
            const int byte = next();
            if (byte < 0)
                return end(-1);
            if (byte == 0xFF) {
                const int following = next();
                if (following != 0)
                    return end(following);
            }
            held_ |= std::uint64_t(byte) << (56 - bits_);
            bits_ += 8;
        }
    }

    // The next code's symbol, its value bits passed over; -1 where the table
    // has no code for the bits, or the code or its value bits run past the
    // data.
    int take(const CodeTable& table) {
        if (bits_ < 32)
            fill();
        const unsigned entry = table.fast[held_ >> (64 - lookBits)];
        if (entry == 0)
            return takeLong(table);
        const int length = static_cast<int>(entry & 31);
        if (length > bits_)
            return -1;
        held_ <<= length;
        bits_ -= length;
        const int symbol = static_cast<int>(entry >> 6);
        if ((entry & takesValueBits) == 0 && !skip(table.valueBits(symbol)))
            return -1;
        return symbol;
    }

    bool skip(int count) {
        if (count > bits_)
            return false;
        held_ <<= count;
        bits_ -= count;
        return true;
    }

    // Whether this stretch of data ends here with marker: nothing but the
    // bits that fill the last byte before it. Starts the next stretch.
    bool endStretch(int marker) {
        fill();
        const bool ends = ended_ && marker_ == marker && bits_ < 8;
        held_ = 0;
        bits_ = 0;
        ended_ = false;
        return ends;
    }

  private:
    // A code longer than the fast table reaches.
    int takeLong(const CodeTable& table) {
        const auto peek = static_cast<std::int32_t>(held_ >> 48);
        int length = lookBits + 1;
        while (length <= 16 && (peek >> (16 - length)) > table.maxCode[length])
            ++length;
        if (length > 16 || !skip(length))
            return -1;
        const int symbol = table.symbols[(peek >> (16 - length)) + table.offset[length]];
        return skip(table.valueBits(symbol)) ? symbol : -1;
    }

    int next() {
        if (at_ == end_) {
            end_ = std::fread(buffer_, 1, size_, file_);
            at_ = 0;
            if (end_ == 0)
                return -1;
        }
        return buffer_[at_++];
    }

    void end(int marker) {
        ended_ = true;
        marker_ = marker;
    }

    std::FILE* file_;
    std::uint8_t* buffer_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::size_t end_ = 0;
    std::uint64_t held_ = 0;  // bits_ bits, from the top; zeros below them
    int bits_ = 0;
    bool ended_ = false;
    int marker_ = -1;  // the marker that ended the data; -1: the end of the file
};

// The code tables of the scan (at most four of each kind), each made once,
// and the blocks' use of them.
struct ScanTables {
    static constexpr int maxTables = 8;
    CodeTable tables[maxTables];
    const ScanHuffmanTable* sources[maxTables];
    bool dcKind[maxTables];
    int count = 0;
    const CodeTable* dc[ScanLayout::maxBlocks];
    const CodeTable* ac[ScanLayout::maxBlocks];

    const CodeTable* find(const ScanHuffmanTable* source, bool forDc) {
        for (int i = 0; i < count; ++i)
            if (sources[i] == source && dcKind[i] == forDc)
                return &tables[i];
        if (!source || count == maxTables || !makeCodeTable(*source, forDc, tables[count]))
            return nullptr;
        sources[count] = source;
        dcKind[count] = forDc;
        return &tables[count++];
    }
};

// One block: its DC difference and its AC coefficients up to the end of
// block or the 63rd, as the library counts them.
bool readBlock(BitReader& reader, const CodeTable& dc, const CodeTable& ac) {
    if (reader.take(dc) < 0)
        return false;
    for (int k = 1; k < 64;) {
        const int symbol = reader.take(ac);
        if (symbol < 0)
            return false;
        if ((symbol & 15) != 0)
            k += (symbol >> 4) + 1;  // the zeros before the coefficient, and the coefficient
        else if (symbol == 0xF0)
            k += 16;  // sixteen zeros
        else
            break;  // the end of the block
    }
    return true;
}

constexpr int restartMarker0 = 0xD0;
constexpr int endMarker = 0xD9;
constexpr std::uint64_t mcusBetweenStopChecks = 256;

}  // namespace

ScanVerdict readScanData(std::FILE* file, const ScanLayout& layout, std::uint8_t* buffer,
                         std::size_t bufferSize, const std::atomic<bool>& stop) {
    if (layout.blocksInMcu < 1 || layout.blocksInMcu > ScanLayout::maxBlocks || bufferSize < 64)
        return ScanVerdict::unsure;
    ScanTables tables;
    for (int block = 0; block < layout.blocksInMcu; ++block) {
        tables.dc[block] = tables.find(layout.dcTable[block], true);
        tables.ac[block] = tables.find(layout.acTable[block], false);
        if (!tables.dc[block] || !tables.ac[block])
            return ScanVerdict::unsure;
    }
    BitReader reader(file, buffer, bufferSize);
    int restarts = 0;
    for (std::uint64_t mcu = 0; mcu < layout.mcus; ++mcu) {
        if (mcu % mcusBetweenStopChecks == 0 && stop.load(std::memory_order_relaxed))
            return ScanVerdict::stopped;
        if (layout.restartInterval != 0 && mcu != 0 && mcu % layout.restartInterval == 0 &&
            !reader.endStretch(restartMarker0 + (restarts++ & 7)))
            return ScanVerdict::unsure;
        for (int block = 0; block < layout.blocksInMcu; ++block)
            if (!readBlock(reader, *tables.dc[block], *tables.ac[block]))
                return ScanVerdict::unsure;
    }
    return reader.endStretch(endMarker) ? ScanVerdict::clean : ScanVerdict::unsure;
}
