// Writes small AVI files for the video tests: any streams, any chunks
// (zero-size ones included) and an idx1 index, field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct AviStreamSpec {
    std::string type;     // "vids" or "auds"
    std::string handler;  // four characters
    Bytes format;         // the strf chunk: a bitmap header with colours, or a wave format
    std::vector<Bytes> chunks;
    std::vector<bool> keyFrames;  // per chunk; empty means every chunk
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t scale = 1;
    std::uint32_t rate = 10;
    std::uint32_t sampleSize = 0;
};

Bytes aviFile(const std::vector<AviStreamSpec>& streams);

// A bitmap header (biHeight negative for top-down) followed by the colours,
// each 0x00RRGGBB.
Bytes bitmapFormat(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t compression,
                   const std::vector<std::uint32_t>& colours);
// 8-bit mono PCM at the given rate.
Bytes waveFormat(std::uint32_t sampleRate);

void writeFile(const std::string& path, const Bytes& bytes);

// A 32-bit uncompressed video whose frame k is filled with colour(k), 0x00RRGGBB.
AviStreamSpec solidVideo(std::int32_t width, std::int32_t height, int frames,
                         std::uint32_t (*colour)(int frame));
