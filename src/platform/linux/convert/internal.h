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

// Makes medium the file itself, as it is now: ok, unchanged, of the file's
// size. Returns medium, with its error set when the size cannot be had.
EmbeddedMedium& embedAsItIs(const std::string& path, EmbeddedMedium& medium);

// The last part of a path, for short messages.
std::string baseName(const std::string& path);

// Pictures (picture.cpp). isPicture tells by content whether libvips reads
// the file as one of the still-picture formats a show takes.
bool isPicture(const std::string& path);
EmbeddedMedium embedPicture(const std::string& path, const ConvertOptions& options);

// Videos and sounds (video.cpp, sound.cpp), from a file FFmpeg has opened.
EmbeddedMedium embedVideo(const std::string& path, AVFormatContext* input, int videoStream,
                          const ConvertOptions& options);
EmbeddedMedium embedSound(const std::string& path, AVFormatContext* input, int audioStream);

// FFmpeg's words for an error code.
std::string ffmpegError(int code);

// An input opened by FFmpeg, closed when it goes.
struct OpenedInput {
    AVFormatContext* context = nullptr;
    ~OpenedInput() { avformat_close_input(&context); }
};

// Opens path and reads its stream information; false with error set.
bool openInput(const std::string& path, OpenedInput& input, std::string& error);

// True when FFmpeg read the file with one of its still-picture readers.
bool isPictureReader(const AVFormatContext* input);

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

  private:
    static int write(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    AVFormatContext* context_ = nullptr;
    AVIOContext* io_ = nullptr;
    Bytes bytes_;
    std::size_t position_ = 0;
};
