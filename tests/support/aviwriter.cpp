// Builds AVI files byte by byte: RIFF "AVI ", the header list with one stream
// list per stream, the movi list and the idx1 index.
#include "aviwriter.h"

#include <fstream>
#include <stdexcept>

namespace {

// Turns a description of streams into the bytes of an AVI file. The put helpers append
// little-endian integers, codes, chunks and lists to a buffer, and aviFile nests their results.
// Each body is built in a buffer of its own before it is appended, so its size is known when its
// header is written and nothing has to be patched later. bitmapFormat and waveFormat make the
// format bytes a caller puts into a stream's spec, solidVideo fills in a whole spec, and writeFile
// puts finished bytes on disk.
void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Low half first, so 0x12345678 comes out as 78 56 34 12.
void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putCode(Bytes& out, const std::string& code) {
    if (code.size() != 4)
        throw std::invalid_argument("four-character code: " + code);
    out.insert(out.end(), code.begin(), code.end());
}

// The size field holds the length without padding. A body of odd length gets a zero byte after it,
// which keeps the next chunk on an even offset as RIFF requires: 3 bytes of data are written with
// size 3 and take 12 bytes in all.
void putChunk(Bytes& out, const std::string& code, const Bytes& data) {
    putCode(out, code);
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2)
        out.push_back(0);
}

// The size counts the type code as well as the contents, hence the 4. No padding is needed as long
// as data is made of chunks and lists, which are even in length already.
void putList(Bytes& out, const std::string& type, const Bytes& data) {
    putCode(out, "LIST");
    put32(out, static_cast<std::uint32_t>(data.size() + 4));
    putCode(out, type);
    out.insert(out.end(), data.begin(), data.end());
}

// Stream 3 gives "03dc" for video and "03wb" for anything else. The two decimal digits hold stream
// numbers 0 to 99.
std::string chunkCode(std::size_t stream, const std::string& type) {
    std::string code = {static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10)};
    return code + (type == "vids" ? "dc" : "wb");
}

}  // namespace

Bytes aviFile(const std::vector<AviStreamSpec>& streams) {
    std::int32_t width = 0, height = 0;
    std::uint32_t frames = 0;
    Bytes header;
    for (const AviStreamSpec& stream : streams) {
        // The main header describes the first video stream that has chunks. One without chunks
        // leaves frames at 0, so a later video stream still replaces its size.
        if (stream.type == "vids" && frames == 0) {
            width = stream.width;
            height = stream.height < 0 ? -stream.height : stream.height;
            frames = static_cast<std::uint32_t>(stream.chunks.size());
        }
    }
    Bytes main;
    put32(main, 100000);  // microseconds per frame
    put32(main, 0);
    put32(main, 0);
    put32(main, 0x10);  // has an index
    put32(main, frames);
    put32(main, 0);
    put32(main, static_cast<std::uint32_t>(streams.size()));
    put32(main, 0);
    put32(main, static_cast<std::uint32_t>(width));
    put32(main, static_cast<std::uint32_t>(height));
    for (int i = 0; i < 4; ++i)
        put32(main, 0);
    putChunk(header, "avih", main);
    for (const AviStreamSpec& stream : streams) {
        Bytes list;
        Bytes info;
        putCode(info, stream.type);
        putCode(info, stream.handler);
        put32(info, 0);
        put16(info, 0);
        put16(info, 0);
        put32(info, 0);
        put32(info, stream.scale);
        put32(info, stream.rate);
        put32(info, 0);
        std::uint32_t length = static_cast<std::uint32_t>(stream.chunks.size());
        // With a sample size of 0 each chunk counts as one unit of length. Otherwise the length is
        // the sum of the chunk sizes: chunks of 100 and 50 bytes give 150.
        if (stream.sampleSize) {
            length = 0;
            for (const Bytes& chunk : stream.chunks)
                length += static_cast<std::uint32_t>(chunk.size());
        }
        put32(info, length);
        put32(info, 0);
        put32(info, 0xFFFFFFFFu);
        put32(info, stream.sampleSize);
        put16(info, 0);
        put16(info, 0);
        put16(info, static_cast<std::uint32_t>(stream.width));
        put16(info, static_cast<std::uint32_t>(stream.height < 0 ? -stream.height : stream.height));
        putChunk(list, "strh", info);
        putChunk(list, "strf", stream.format);
        putList(header, "strl", list);
    }
    Bytes movi;
    Bytes index;
    // The streams are not interleaved: the chunks of stream 0 all come before those of stream 1,
    // in the index as in the movi list.
    for (std::size_t s = 0; s < streams.size(); ++s) {
        const AviStreamSpec& stream = streams[s];
        for (std::size_t c = 0; c < stream.chunks.size(); ++c) {
            // A keyFrames that is not empty must have an entry for each chunk, as it is indexed by
            // chunk number.
            const bool key = stream.keyFrames.empty() || stream.keyFrames[c];
            putCode(index, chunkCode(s, stream.type));
            put32(index, key ? 0x10 : 0);
            // Must be taken before the chunk is appended, while the size of movi is still the
            // offset of the chunk's header. The first chunk gets 4; if it holds 3 bytes it takes
            // 12 with header and padding, and the second gets 16.
            put32(index, static_cast<std::uint32_t>(movi.size() + 4));  // from the movi list's type code
            put32(index, static_cast<std::uint32_t>(stream.chunks[c].size()));
            putChunk(movi, chunkCode(s, stream.type), stream.chunks[c]);
        }
    }
    Bytes body;
    putCode(body, "AVI ");
    putList(body, "hdrl", header);
    putList(body, "movi", movi);
    putChunk(body, "idx1", index);
    Bytes file;
    putCode(file, "RIFF");
    // Nothing is added here, unlike in putList, because body already begins with its type code.
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

Bytes bitmapFormat(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t compression,
                   const std::vector<std::uint32_t>& colours) {
    Bytes out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, bitCount);
    put32(out, compression);
    // Rows are rounded up to whole 32-bit units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
    // is 3, and the row takes 12 bytes.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * bitCount + 31) / 32 * 4;
    // The height field above keeps its sign for the row order, but the image size needs the plain
    // number of rows.
    put32(out, rowBytes * static_cast<std::uint32_t>(height < 0 ? -height : height));
    put32(out, 0);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(colours.size()));
    put32(out, 0);
    // Written low byte first, 0x00RRGGBB becomes blue, green, red, zero, the order of a bitmap's
    // colour table.
    for (std::uint32_t colour : colours)
        put32(out, colour);
    return out;
}

Bytes waveFormat(std::uint32_t sampleRate) {
    Bytes out;
    put16(out, 1);  // PCM
    put16(out, 1);
    put32(out, sampleRate);
    // Bytes per second equal samples per second, since one channel of 8 bits makes a block of one
    // byte.
    put32(out, sampleRate);
    put16(out, 1);
    put16(out, 8);
    put16(out, 0);
    return out;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

AviStreamSpec solidVideo(std::int32_t width, std::int32_t height, int frames,
                         std::uint32_t (*colour)(int frame)) {
    // The key frame list stays empty, so each frame is a key frame. The default rate of 10 over a
    // scale of 1 agrees with the 100000 microseconds per frame in aviFile's main header.
    AviStreamSpec stream{"vids", "DIB ", bitmapFormat(width, height, 32, 0, {}), {}, {}, width, height};
    for (int frame = 0; frame < frames; ++frame) {
        Bytes chunk;
        // Pixels of 32 bits fill whole units, so the rows follow each other without padding.
        for (std::int32_t pixel = 0; pixel < width * height; ++pixel)
            put32(chunk, colour(frame));
        stream.chunks.push_back(chunk);
    }
    return stream;
}
