// Helpers for the show tests: a private temporary directory, small media made
// at test time, and show files assembled from records and payloads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "show/showfile.h"

using Bytes = std::vector<std::uint8_t>;

// A fresh directory, removed with everything in it at the end. As the private
// temporary directory, TMPDIR names it while the object lives and is put back
// afterwards.
class PrivateTempDir {
  public:
    explicit PrivateTempDir(bool becomeTmpdir = true);
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const;

  private:
    std::string path_;
    std::string previousTmpdir_;
    bool isTmpdir_ = false;
    bool hadTmpdir_ = false;
};

// Makes folders inside the given one, each name at most 200 characters, down
// to one whose path is exactly length characters long, and returns its path.
std::string makeFolderOfLength(const std::string& inside, std::size_t length);

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);

// Distinct, position-dependent bytes, so that a payload read from the wrong
// offset shows.
Bytes patternBytes(std::size_t size, std::uint8_t seed);
// A baseline JPEG made with libjpeg: fillRow(y, row) writes row y as
// width red, green, blue samples.
Bytes encodeJpeg(int width, int height, int quality, const std::function<void(int, std::uint8_t*)>& fillRow);
// A baseline JPEG of the given size in a few colours, made with libjpeg.
Bytes makeJpeg(int width, int height);
// A baseline greyscale JPEG of noise, made with libjpeg.
Bytes makeGreyJpeg(int width, int height, unsigned seed);
// The JPEG with its frame header claiming width x height pixels (at most
// 65535 each): a small file that decodes, as far as its data go, into a
// picture of that size.
Bytes declaringSize(Bytes jpeg, int width, int height);
// A 8-bit mono PCM WAV file of sampleCount samples.
Bytes makeWav(std::size_t sampleCount);
// Bytes that start like an AVI file (RIFF....AVI ), then filler.
Bytes makeAviLike(std::size_t size);

struct TestSlide {
    SlideRecord record{};
    Bytes media;
    Bytes sound;
};

// A show file: the header and the records get the sizes of their payloads,
// unless keepSizes asks for the size fields exactly as they were set.
struct TestShow {
    ShowHeader header{};
    Bytes logo;
    Bytes backgroundSound;
    Bytes music;
    std::vector<TestSlide> slides;
    bool keepSizes = false;  // write the records' own size fields unchanged

    Bytes bytes() const;
};

TestSlide pictureSlide(const Bytes& jpeg, const char* in, const char* motion, const char* out);
