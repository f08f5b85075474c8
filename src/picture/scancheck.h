// A reading of a JPEG scan's entropy-coded data that settles, for a fraction
// of the cost of decoding it, whether the library's decode of that data has
// nothing to say.
//
// The library's decode warns, or fails, only where the data is not what a
// sound encoder writes: a code its tables do not hold, a block that runs into
// the marker ending the data, a restart marker missing, out of turn or after
// stray bytes, bytes left over before the end marker, the end of the file.
// Which of those it reports first can depend on how its reads fall in the
// file (it takes a faster path through full buffers that does not report a
// bad code), so where any of them could happen the data must be decoded by
// the library after all. This reading walks the codes block by block as the
// library does and says "clean" only when none of them can happen: every
// code is in its table, every bit a block needs comes before the marker
// ending its stretch of data, each stretch ends with at most the bits that
// fill its last byte, restart markers follow in turn, and the picture's end
// marker follows the last stretch. Anything else is "unsure".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// A Huffman table as the file gives it: how many codes each length from 1
// to 16 has (counts[0] is unused), and their symbols in code order. The
// library has already refused tables that are not a prefix code.
struct ScanHuffmanTable {
    std::uint8_t counts[17];
    std::uint8_t symbols[256];
};

// What the reading needs of one sequential scan, as the library lays it out.
struct ScanLayout {
    static constexpr int maxBlocks = 10;
    int blocksInMcu;
    // Each block's tables, in the order the blocks come in an MCU.
    const ScanHuffmanTable* dcTable[maxBlocks];
    const ScanHuffmanTable* acTable[maxBlocks];
    std::uint64_t mcus;            // every MCU of the scan
    std::uint32_t restartInterval;  // MCUs between restart markers; 0: none
};

enum class ScanVerdict { clean, unsure, stopped };

// Reads the scan's data from file's current position, through buffer (its
// own working space, at least 64 bytes) and stops at the end marker or at the
// first thing that makes it unsure. Ends early with stopped when stop is set.
// Any thread.
ScanVerdict readScanData(std::FILE* file, const ScanLayout& layout, std::uint8_t* buffer,
                         std::size_t bufferSize, const std::atomic<bool>& stop);
