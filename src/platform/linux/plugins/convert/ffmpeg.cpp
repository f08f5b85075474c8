// FFmpeg services the video and sound converters share: opening an input,
// finding its streams, and muxing into memory instead of a file.
#include <algorithm>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/linux/plugins/convert/internal.h"

namespace {

// The most FFmpeg may allocate in one block.
constexpr std::size_t maxFfmpegBlockBytes = std::size_t{320} << 20;

constexpr int ioBufferSize = 1 << 16;
}

std::string ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

// The containers of real video and sound files, by FFmpeg's demuxer names:
// the only readers a file is opened with. Off the list on purpose: playlists
// and manifests (HLS, DASH), concat lists and other files that name files
// (they would pull whatever they name into the show), text shown as video
// (tty), image sequences and single pictures (pictures are libvips' part),
// raw elementary streams, and the many rare demuxers a show maker never has.
constexpr const char* allowedDemuxers =
    "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mpegts,mpeg,ogg,flac,wav,w64,mp3,aac,asf,flv,aiff,caf,wv,"
    "ape,amr,au";

// The demuxer the content says the file is, asked of every demuxer FFmpeg has
// without the file's name, so that none wins by the name's extension alone
// (text by .txt, an image sequence by a pattern). FFmpeg has no public way to
// ask one demuxer, so the winner is then checked against the list.
const AVInputFormat* probedFormat(AVIOContext* io, std::string& error) {
    const AVInputFormat* format = nullptr;
    const int result = av_probe_input_buffer2(io, &format, "", nullptr, 0, 0);
    if (result < 0 || !format) {
        error = result < 0 ? ffmpegError(result) : "FFmpeg does not know its format";
        return nullptr;
    }
    if (av_match_list(format->name, allowedDemuxers, ',') <= 0) {
        error = std::string("FFmpeg reads it as ") + (format->long_name ? format->long_name : format->name) +
                ", which a show does not take";
        return nullptr;
    }
    return format;
}

}  // namespace

OpenedInput::~OpenedInput() {
    avformat_close_input(&context);
    avio_closep(&io);
}

bool openInput(const std::string& path, OpenedInput& input, std::string& error) {
    // FFmpeg's warnings about the inside of a file (a damaged packet that is
    // skipped, a guessed timestamp) mean nothing to a show maker; errors stay.
    static std::once_flag quietened;
    std::call_once(quietened, [] {
        av_log_set_level(AV_LOG_ERROR);
        // Some demuxers allocate what a header declares before reading it (a
        // WAV's INFO tag of 2 GB in a file of 3 KB). No block a conversion
        // under the limits needs is larger than this: a frame of 8192x8192
        // in four bytes a pixel takes 256 MB.
        av_max_alloc(maxFfmpegBlockBytes);
    });
    // Local files alone: the prefix keeps a name with a colon ("concat:...",
    // "12:30.mp4") from being taken for another protocol, and the lists stop
    // a demuxer from opening anything else, nor another demuxer inside it.
    const std::string url = "file:" + path;
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
    int result = avio_open2(&input.io, url.c_str(), AVIO_FLAG_READ, nullptr, &ioOptions);
    av_dict_free(&ioOptions);
    if (result < 0) {
        error = ffmpegError(result);
        return false;
    }
    const AVInputFormat* format = probedFormat(input.io, error);
    if (!format)
        return false;
    input.context = avformat_alloc_context();
    if (!input.context) {
        error = ffmpegError(AVERROR(ENOMEM));
        return false;
    }
    input.context->pb = input.io;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedDemuxers, 0);
    result = avformat_open_input(&input.context, url.c_str(), format, &options);
    av_dict_free(&options);
    if (result < 0) {
        error = ffmpegError(result);
        return false;
    }
    result = avformat_find_stream_info(input.context, nullptr);
    if (result < 0) {
        error = ffmpegError(result);
        return false;
    }
    return true;
}

double streamSeconds(const AVFormatContext* input, int stream) {
    const AVStream* found = input->streams[stream];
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
    avio_flush(io_);
    return std::move(bytes_);
}

int MemoryOutput::write(void* opaque, std::uint8_t* data, int size) {
    auto* output = static_cast<MemoryOutput*>(opaque);
    const std::size_t end = output->position_ + static_cast<std::size_t>(size);
    if (end > maxConvertedBytes) {
        output->overflowed_ = true;
        return AVERROR(EFBIG);
    }
    if (end > output->bytes_.capacity()) {
        // Doubled as a vector would be, but never past the limit.
        output->bytes_.reserve(std::min(maxConvertedBytes, std::max(end, output->bytes_.capacity() * 2)));
    }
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
