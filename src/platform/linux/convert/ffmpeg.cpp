// FFmpeg services the video and sound converters share: opening an input,
// finding its streams, and muxing into memory instead of a file.
#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/linux/convert/internal.h"

namespace {
// Opens media files for the converters, finds and measures their streams, and collects what a
// muxer writes in a byte vector. openInput comes first on the reading side, as the stream
// functions look into the context it fills. On the writing side open() hangs an AVIOContext on the
// object, through which FFmpeg calls write() and seek(); these share bytes_ and position_. take()
// comes last and hands the vector over.
constexpr int ioBufferSize = 1 << 16;
}

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

bool openInput(const std::string& path, OpenedInput& input, std::string& error) {
    // FFmpeg's warnings about the inside of a file (a damaged packet that is
    // skipped, a guessed timestamp) mean nothing to a show maker; errors stay.
    static std::once_flag quietened;
    std::call_once(quietened, [] { av_log_set_level(AV_LOG_ERROR); });
    int result = avformat_open_input(&input.context, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        error = ffmpegError(result);
        return false;
    }
    // A failure here leaves the context open; the caller's OpenedInput closes it when it goes.
    result = avformat_find_stream_info(input.context, nullptr);
    if (result < 0) {
        error = ffmpegError(result);
        return false;
    }
    return true;
}

bool isPictureReader(const AVFormatContext* input) {
    const std::string name = input->iformat->name;
    // For "png_pipe", 8 letters long, the comparison starts at letter 3 and finds "_pipe".
    return name == "image2" || (name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0);
}

double streamSeconds(const AVFormatContext* input, int stream) {
    const AVStream* found = input->streams[stream];
    // A stream counts in its own time base: 450000 ticks of 1/90000 are 5 seconds. The file's
    // length below counts in AV_TIME_BASE, so 5000000 is the same 5 seconds.
    if (found->duration != AV_NOPTS_VALUE && found->duration > 0)
        return static_cast<double>(found->duration) * av_q2d(found->time_base);
    if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
        return static_cast<double>(input->duration) / AV_TIME_BASE;
    return 0;
}

int findVideoStream(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

int findAudioStream(const AVFormatContext* input) {
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            return static_cast<int>(i);
    }
    return -1;
}

MemoryOutput::~MemoryOutput() {
    if (io_) {
        // The buffer is freed through io_, since FFmpeg may have replaced the one open()
        // allocated. The context does not free its custom pb, so both go here.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    avformat_free_context(context_);
}

bool MemoryOutput::open(const char* muxer, std::string& error) {
    int result = avformat_alloc_output_context2(&context_, nullptr, muxer, nullptr);
    if (result < 0) {
        error = ffmpegError(result);
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(ioBufferSize));
    io_ = buffer ? avio_alloc_context(buffer, ioBufferSize, 1, this, nullptr, write, seek) : nullptr;
    if (!io_) {
        // Without an AVIOContext nobody else owns the buffer yet.
        av_free(buffer);
        error = ffmpegError(AVERROR(ENOMEM));
        return false;
    }
    context_->pb = io_;
    context_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // No encoder or muxer version in the file: the same input gives the same bytes.
    context_->flags |= AVFMT_FLAG_BITEXACT;
    return true;
}

Bytes MemoryOutput::take() {
    // Up to 64 KiB may still wait in the AVIOContext's buffer; unflushed, the end of the file
    // would be missing.
    avio_flush(io_);
    return std::move(bytes_);
}

int MemoryOutput::write(void* opaque, std::uint8_t* data, int size) {
    auto* output = static_cast<MemoryOutput*>(opaque);
    const std::size_t end = output->position_ + static_cast<std::size_t>(size);
    // Grows only past the end: 4 bytes written at position 4 of 100 overwrite and leave 100. After
    // a seek to 120, 10 bytes make it 130, with zeros in the gap.
    if (end > output->bytes_.size())
        output->bytes_.resize(end);
    std::memcpy(output->bytes_.data() + output->position_, data, static_cast<std::size_t>(size));
    output->position_ = end;
    return size;
}

std::int64_t MemoryOutput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* output = static_cast<MemoryOutput*>(opaque);
    const auto size = static_cast<std::int64_t>(output->bytes_.size());
    std::int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
        // A question about the length, not a move: position_ stays.
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = static_cast<std::int64_t>(output->position_) + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0)
        return AVERROR(EINVAL);
    output->position_ = static_cast<std::size_t>(target);
    return target;
}
