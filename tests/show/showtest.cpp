// Helpers for the show tests.
#include "showtest.h"

#include <jpeglib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

// Builds the throwaway folders, media files and serialized shows that tests feed to the code they
// exercise. The generators work from fixed arithmetic on their arguments, so the same call gives
// the same input bytes on every run. Byte buffers are the common currency: the JPEG, WAV and AVI
// makers return them, they can become a slide's media or a show's sounds, and TestShow::bytes()
// joins them into one file image that writeBytes can store. The temporary folder is the part with
// process-wide state, because it can redirect TMPDIR for as long as the object lives.
PrivateTempDir::PrivateTempDir(bool becomeTmpdir) : isTmpdir_(becomeTmpdir) {
    const char* current = std::getenv("TMPDIR");
    // Whether the variable existed is kept apart from its value, so that the destructor can tell
    // an empty TMPDIR, which it sets again, from an absent one, which it unsets.
    hadTmpdir_ = current != nullptr;
    if (current)
        previousTmpdir_ = current;
    std::string base = current && *current ? current : "/tmp";
    std::string templ = base + "/vellumine-show-test-XXXXXX";
    // mkdtemp overwrites the six X characters in place, so templ needs a writable buffer and holds
    // the real folder name only after this call.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = templ;
    if (isTmpdir_)
        setenv("TMPDIR", path_.c_str(), 1);
}

// Puts the environment back before deleting the folder. Objects that redirect TMPDIR must be
// destroyed in reverse order of creation, or an older value overwrites a newer one.
PrivateTempDir::~PrivateTempDir() {
    if (isTmpdir_ && hadTmpdir_)
        setenv("TMPDIR", previousTmpdir_.c_str(), 1);
    if (isTmpdir_ && !hadTmpdir_)
        unsetenv("TMPDIR");
    std::error_code ignored;
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

std::vector<std::string> PrivateTempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets callers compare against a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// Appends nested folders of at most 200 characters a name until the whole path has exactly the
// requested length. A starting path already longer than that ends in the exception below.
std::string makeFolderOfLength(const std::string& inside, std::size_t length) {
    std::string path = inside;
    while (path.size() < length) {
        const std::size_t name = std::min<std::size_t>(200, length - path.size() - 1);
        // A last step too short for a name of its own makes the one before shorter.
        const std::size_t taken = length - path.size() - 1 - name == 1 ? name - 2 : name;
        path += "/" + std::string(taken, 'd');
        fs::create_directory(path);
    }
    if (path.size() != length || !fs::is_directory(path))
        throw std::runtime_error("cannot make a folder of " + std::to_string(length) + " characters");
    return path;
}

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes patternBytes(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so the byte comes
        // from bits 16 to 23.
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

namespace {

// The one JPEG writer of the fixtures: baseline, from libjpeg, rows of
// `components` samples a pixel (3: red, green, blue; 1: grey).
Bytes writeJpeg(int width, int height, int components, int quality,
                const std::function<void(int, std::uint8_t*)>& fillRow) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The error handler must be in place before jpeg_create_compress, which may already report
    // through it. The standard handler ends the process on a fatal error instead of returning.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; quality comes
    // afterwards because this call would reset it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        // One row buffer is reused from top to bottom, so fillRow has to write every sample or
        // values from the row above remain.
        fillRow(static_cast<int>(cinfo.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // libjpeg allocates the buffer and may replace it as it grows; pointer and size are final only
    // after jpeg_finish_compress. The copy lets the buffer be freed here.
    Bytes jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

}  // namespace

Bytes encodeJpeg(int width, int height, int quality, const std::function<void(int, std::uint8_t*)>& fillRow) {
    return writeJpeg(width, height, 3, quality, fillRow);
}

// Red changes halfway across, green halfway down, and blue rises from left to right, so a mirrored
// or rotated picture can be told from the original. At width 4, blue runs 0, 85, 170, 255.
Bytes makeJpeg(int width, int height) {
    return encodeJpeg(width, height, 90, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            row[x * 3 + 0] = static_cast<std::uint8_t>(x < width / 2 ? 220 : 20);
            row[x * 3 + 1] = static_cast<std::uint8_t>(y < height / 2 ? 200 : 40);
            row[x * 3 + 2] = static_cast<std::uint8_t>((x * 255) / (width > 1 ? width - 1 : 1));
        }
    });
}

Bytes makeGreyJpeg(int width, int height, unsigned seed) {
    // The state lives outside the row callback and carries on from row to row, giving noise that
    // compresses poorly instead of repeated rows.
    std::uint32_t state = seed * 2654435761u + 1;
    return writeJpeg(width, height, 1, 75, [&](int, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            row[x] = static_cast<std::uint8_t>(state >> 24);
        }
    });
}

// Changes only the dimensions in the frame header, leaving the compressed data as it was, so a
// small file can claim a huge picture. Each dimension is stored in 16 bits, high byte first: 300
// becomes 1, 44.
Bytes declaringSize(Bytes jpeg, int width, int height) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no baseline frame header");
}

namespace {
// Low byte first, as RIFF requires: 8000 is written as 64, 31, 0, 0.
void put32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void put16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
void putTag(Bytes& bytes, const char* tag) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(tag[i]));
}
}  // namespace

Bytes makeWav(std::size_t sampleCount) {
    Bytes wav;
    putTag(wav, "RIFF");
    // The RIFF size leaves out its own tag and size field: 4 bytes for WAVE, 24 for the format
    // chunk and 8 for the data chunk's header make 36.
    put32(wav, static_cast<std::uint32_t>(36 + sampleCount));
    putTag(wav, "WAVE");
    putTag(wav, "fmt ");
    put32(wav, 16);
    put16(wav, 1);     // PCM
    put16(wav, 1);     // mono
    put32(wav, 8000);  // samples per second
    put32(wav, 8000);  // bytes per second
    put16(wav, 1);     // block align
    put16(wav, 8);     // bits per sample
    putTag(wav, "data");
    put32(wav, static_cast<std::uint32_t>(sampleCount));
    for (std::size_t i = 0; i < sampleCount; ++i)
        wav.push_back(static_cast<std::uint8_t>(128 + (i % 16) * 4));
    return wav;
}

// Only the 12-byte RIFF header is genuine; pattern bytes fill the rest. The size must be at least
// 12, because the unsigned subtractions would wrap below that.
Bytes makeAviLike(std::size_t size) {
    Bytes avi;
    putTag(avi, "RIFF");
    put32(avi, static_cast<std::uint32_t>(size - 8));
    putTag(avi, "AVI ");
    Bytes filler = patternBytes(size - avi.size(), 99);
    avi.insert(avi.end(), filler.begin(), filler.end());
    return avi;
}

Bytes TestShow::bytes() const {
    ShowHeader h = header;
    // Sizes and the slide count are normally taken from the actual contents, in a copy that leaves
    // the show unchanged. With keepSizes the stored numbers go out as they are, so a test can
    // write a file whose header disagrees with its data.
    if (!keepSizes) {
        h.slideCount = static_cast<std::int32_t>(slides.size());
        h.logoSize = static_cast<std::int32_t>(logo.size());
        h.backgroundSoundSize = static_cast<std::int32_t>(backgroundSound.size());
        h.musicSize = static_cast<std::int32_t>(music.size());
    }
    Bytes out(showHeaderSize);
    writeShowHeader(h, *reinterpret_cast<std::uint8_t(*)[showHeaderSize]>(out.data()));
    for (const Bytes* item : {&logo, &backgroundSound, &music})
        out.insert(out.end(), item->begin(), item->end());
    for (const TestSlide& slide : slides) {
        SlideRecord record = slide.record;
        if (!keepSizes) {
            record.mediaSize = static_cast<std::int32_t>(slide.media.size());
            record.soundSize = static_cast<std::int32_t>(slide.sound.size());
        }
        std::size_t at = out.size();
        // Growing the vector may move it, so the record's address is computed only after the
        // resize.
        out.resize(at + slideRecordSize);
        writeSlideRecord(record, *reinterpret_cast<std::uint8_t(*)[slideRecordSize]>(out.data() + at));
        out.insert(out.end(), slide.media.begin(), slide.media.end());
        out.insert(out.end(), slide.sound.begin(), slide.sound.end());
    }
    return out;
}

TestSlide pictureSlide(const Bytes& jpeg, const char* in, const char* motion, const char* out) {
    TestSlide slide;
    slide.record.kind = slideKindPicture;
    // snprintf cuts a name that is too long and still ends it with a zero.
    std::snprintf(slide.record.inEffectName, effectNameSize, "%s", in);
    std::snprintf(slide.record.motionName, effectNameSize, "%s", motion);
    std::snprintf(slide.record.outEffectName, effectNameSize, "%s", out);
    // The three durations differ, so mixing up two of them shows in a comparison. The media size
    // is not set here; TestShow::bytes() fills it in unless keepSizes is on.
    slide.record.inSeconds = 1.5;
    slide.record.holdSeconds = 3.25;
    slide.record.outSeconds = 0.75;
    slide.record.placement = 5;
    slide.media = jpeg;
    return slide;
}
