// What the parts of the converters' plugin share: each kind's converter, the
// FFmpeg services the video and sound converters both use, and small helpers
// for messages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/convert/convert.h"

extern "C" {
#include <libavformat/avformat.h>
}

using Bytes = std::vector<std::uint8_t>;

// What the converters take, so that no file makes a conversion run without
// end or hold more than about a gigabyte (each refused with a message naming
// the file and the limit; README.md and vellumine-show(1) list them):
// pictures of up to 200 million pixels (100 million in the formats whose
// readers decode the whole picture at once, fewer for a large progressive
// JPEG: picture.cpp; all told from the header, before any pixel is
// decoded); videos to convert of frames up to 8192x8192, lasting up
// to 10 minutes (by the file's length and by the frames' timestamps while
// converting) and of up to 144 000 frames (10 minutes at 240 a second);
// sounds to convert of up to an hour; and no converted medium over 512 MB.
constexpr std::uint64_t maxPicturePixels = 200'000'000;
constexpr int maxVideoFrameSide = 8192;
constexpr double maxVideoSeconds = 600;
constexpr std::int64_t maxVideoFrames = 144'000;
constexpr double maxSoundSeconds = 3600;
constexpr std::size_t maxConvertedBytes = std::size_t{512} << 20;

// "10 minutes", "1 hour": a limit in seconds as a message says it.
std::string durationText(double seconds);
// "3601 s": a length as a message says it.
std::string secondsText(double seconds);

// Makes medium the file itself, as it is now: ok, unchanged, of the file's
// size. Returns medium, with its error set when the size cannot be had.
EmbeddedMedium& embedAsItIs(const std::string& path, EmbeddedMedium& medium);

// The last part of a path, for short messages.
std::string baseName(const std::string& path);

// Pictures (picture.cpp). isPicture tells by content whether libvips reads
// the file as one of the still-picture formats a show takes.
bool isPicture(const std::string& path);
EmbeddedMedium embedPicture(const std::string& path, const ConvertOptions& options);
// Empty, or why the picture is beyond the limits ("is a picture of ..."),
// from its header.
std::string pictureRefusal(const std::string& path);
// What the picture says of itself (describePicture in convert.h).
PictureFacts pictureFacts(const std::string& path);

// A photo's own facts (facts.cpp), from the blocks of metadata it carries:
// EXIF (as libexif reads it, "Exif\0\0" first), XMP's XML and Photoshop's
// resources with IPTC's data. Each is empty (false) when the photo does not
// say, or says what cameras write for every photo.
std::string takenFromExif(const std::uint8_t* exif, std::size_t size);
bool positionFromExif(const std::uint8_t* exif, std::size_t size, double& latitude, double& longitude);
std::string descriptionOf(const std::uint8_t* exif, std::size_t exifSize, const std::uint8_t* xmp,
                          std::size_t xmpSize, const std::uint8_t* iptc, std::size_t iptcSize);
// "Town, Country" of the nearest town within reach, else the position itself.
std::string placeNear(double latitude, double longitude);

// A caption's text as white's coverage, 0 to 255 a pixel, row by row, in a
// box as high as the font's line (caption.cpp). False with error set when
// the font cannot be had.
struct TextMask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
};
bool renderCaptionText(const std::string& text, int pixelSize, TextMask& mask, std::string& error);

// Videos and sounds (video.cpp, sound.cpp), from a file FFmpeg has opened.
EmbeddedMedium embedVideo(const std::string& path, AVFormatContext* input, int videoStream,
                          const ConvertOptions& options);
EmbeddedMedium embedSound(const std::string& path, AVFormatContext* input, int audioStream);
// The sound track audioStream of the video whose frames are videoStream, as
// embedSoundTrack (convert.h) makes it.
EmbeddedMedium embedVideoSound(const std::string& path, AVFormatContext* input, int videoStream, int audioStream,
                               double leadSeconds);
// Empty, or why a video to convert is beyond the limits ("is a video of
// ..."), from what the file says of itself; a video that goes in as it is
// has none.
std::string videoRefusal(const AVFormatContext* input, int videoStream);

// FFmpeg's words for an error code.
std::string ffmpegError(int code);

// An input opened by FFmpeg, closed when it goes: the file (io) and the
// demuxer reading it.
struct OpenedInput {
    AVIOContext* io = nullptr;
    AVFormatContext* context = nullptr;
    ~OpenedInput();
};

// Opens the local file at path with one of the demuxers of real video and
// sound containers and reads its stream information; false with error set
// (FFmpeg's words, or which format it is when a show does not take that).
bool openInput(const std::string& path, OpenedInput& input, std::string& error);

// The length of the stream in seconds (the file's when the stream does not
// say); 0 when neither says.
double streamSeconds(const AVFormatContext* input, int stream);

// The first video stream that is not an attached picture (a cover), or -1.
int findVideoStream(const AVFormatContext* input);
int findAudioStream(const AVFormatContext* input);

// An output muxed into memory: the muxer writes and seeks in bytes.
class MemoryOutput {
  public:
    MemoryOutput() = default;
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;
    ~MemoryOutput();

    // Makes the output context for the named muxer ("avi", "wav"); false with
    // error set.
    bool open(const char* muxer, std::string& error);
    AVFormatContext* context() const { return context_; }
    // The bytes written, after av_write_trailer.
    Bytes take();
    // True when a write was refused because the bytes would have gone past
    // maxConvertedBytes.
    bool overflowed() const { return overflowed_; }

  private:
    static int write(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    AVFormatContext* context_ = nullptr;
    AVIOContext* io_ = nullptr;
    Bytes bytes_;
    std::size_t position_ = 0;
    bool overflowed_ = false;
};
