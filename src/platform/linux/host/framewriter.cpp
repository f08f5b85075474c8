// Frame buffers written out for the tools: PNG pictures through libpng (one
// at a time, or many on worker threads) and videos through FFmpeg's libraries.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/linux/host/host.h"

bool writePng(const std::string& path, const FrameView& frame) {
    if (!frame.pixels || frame.width <= 0 || frame.height <= 0)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<std::size_t>(frame.width) * 3);
    bool written = false;
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // Frames are mostly flat areas and slides that moved by whole rows:
        // the Up filter with run-length deflate is both the fastest and the
        // smallest of libpng's choices on them.
        png_set_compression_level(png, 1);
        png_set_compression_strategy(png, Z_RLE);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_write_info(png, info);
        for (int y = 0; y < frame.height; ++y) {
            const std::uint32_t* source = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride;
            for (int x = 0; x < frame.width; ++x) {
                row[3 * x] = static_cast<png_byte>(source[x] >> 16);
                row[3 * x + 1] = static_cast<png_byte>(source[x] >> 8);
                row[3 * x + 2] = static_cast<png_byte>(source[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

struct PngFrameWriter {
    struct Job {
        long number;
        std::string path;
        int width, height;
        std::vector<std::uint32_t> pixels;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> jobs;
    std::size_t inFlight = 0;  // queued or being written
    std::size_t maximumInFlight = 0;
    long nextNumber = 0;
    long failedNumber = -1;
    std::string failedPath;
    bool closing = false;
    std::vector<std::thread> workers;
};

namespace {

void writePngJobs(PngFrameWriter& writer) {
    std::unique_lock<std::mutex> lock(writer.mutex);
    for (;;) {
        writer.changed.wait(lock, [&] { return writer.closing || !writer.jobs.empty(); });
        if (writer.jobs.empty())
            return;
        PngFrameWriter::Job job = std::move(writer.jobs.front());
        writer.jobs.pop_front();
        lock.unlock();
        const bool written = writePng(job.path, {job.pixels.data(), job.width, job.height, job.width});
        job.pixels = {};
        lock.lock();
        if (!written && (writer.failedNumber < 0 || job.number < writer.failedNumber)) {
            writer.failedNumber = job.number;
            writer.failedPath = job.path;
        }
        --writer.inFlight;
        writer.changed.notify_all();
    }
}

// Frames waiting or being written at once: enough to keep every worker busy,
// but never more than about 256 MiB of copies.
constexpr std::size_t framesBytesInFlight = 256u << 20;

}  // namespace

PngFrameWriter* openPngFrames(int threads) {
    auto* writer = new PngFrameWriter;
    const int count =
        threads > 0 ? threads : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    writer->maximumInFlight = static_cast<std::size_t>(count) + 1;
    for (int i = 0; i < count; ++i)
        writer->workers.emplace_back(writePngJobs, std::ref(*writer));
    return writer;
}

bool queuePng(PngFrameWriter* writer, const std::string& path, const FrameView& frame) {
    if (!writer || !frame.pixels || frame.width <= 0 || frame.height <= 0)
        return false;
    const std::size_t frameBytes = static_cast<std::size_t>(frame.width) * frame.height * 4;
    const std::size_t limit =
        std::clamp<std::size_t>(framesBytesInFlight / frameBytes, 1, writer->maximumInFlight);
    PngFrameWriter::Job job{0, path, frame.width, frame.height, {}};
    job.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int y = 0; y < frame.height; ++y)
        std::copy_n(frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride, frame.width,
                    job.pixels.data() + static_cast<std::ptrdiff_t>(y) * frame.width);
    std::unique_lock<std::mutex> lock(writer->mutex);
    writer->changed.wait(lock, [&] { return writer->inFlight < limit || writer->failedNumber >= 0; });
    if (writer->failedNumber >= 0)
        return false;
    job.number = writer->nextNumber++;
    writer->jobs.push_back(std::move(job));
    ++writer->inFlight;
    writer->changed.notify_all();
    return true;
}

bool closePngFrames(PngFrameWriter* writer, std::string& failedPath) {
    if (!writer)
        return false;
    {
        std::lock_guard<std::mutex> lock(writer->mutex);
        writer->closing = true;
    }
    writer->changed.notify_all();
    for (std::thread& worker : writer->workers)
        worker.join();
    const bool ok = writer->failedNumber < 0;
    failedPath = writer->failedPath;
    delete writer;
    return ok;
}

struct FrameVideoWriter {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::int64_t nextPts = 0;
    bool headerWritten = false;
};

namespace {

// Sends frame (null to flush) and writes every packet the encoder has ready.
bool encode(FrameVideoWriter& writer, AVFrame* frame) {
    if (avcodec_send_frame(writer.codec, frame) < 0)
        return false;
    for (;;) {
        const int result = avcodec_receive_packet(writer.codec, writer.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        av_packet_rescale_ts(writer.packet, writer.codec->time_base, writer.stream->time_base);
        writer.packet->stream_index = writer.stream->index;
        if (av_interleaved_write_frame(writer.format, writer.packet) < 0)
            return false;
    }
}

void freeWriter(FrameVideoWriter* writer) {
    sws_freeContext(writer->scaler);
    av_frame_free(&writer->frame);
    av_packet_free(&writer->packet);
    avcodec_free_context(&writer->codec);
    if (writer->format) {
        if (writer->format->pb)
            avio_closep(&writer->format->pb);
        avformat_free_context(writer->format);
    }
    delete writer;
}

}  // namespace

FrameVideoWriter* openFrameVideo(const std::string& path, int width, int height, int framesPerSecond) {
    if (width <= 0 || height <= 0 || framesPerSecond <= 0)
        return nullptr;
    auto* writer = new FrameVideoWriter;
    writer->sourceWidth = width;
    writer->sourceHeight = height;
    if (avformat_alloc_output_context2(&writer->format, nullptr, nullptr, path.c_str()) < 0 ||
        !writer->format) {
        freeWriter(writer);
        return nullptr;
    }
    const bool gif = writer->format->oformat->video_codec == AV_CODEC_ID_GIF;
    const AVCodec* encoder =
        gif ? avcodec_find_encoder(AV_CODEC_ID_GIF) : avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        encoder = avcodec_find_encoder(writer->format->oformat->video_codec);
    writer->stream = encoder ? avformat_new_stream(writer->format, nullptr) : nullptr;
    writer->codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    if (!writer->stream || !writer->codec) {
        freeWriter(writer);
        return nullptr;
    }
    // 4:2:0 video needs even sizes; the GIF keeps the frame's own.
    const AVPixelFormat pixelFormat = gif ? AV_PIX_FMT_RGB8 : AV_PIX_FMT_YUV420P;
    writer->codec->width = gif ? width : (width + 1) & ~1;
    writer->codec->height = gif ? height : (height + 1) & ~1;
    writer->codec->pix_fmt = pixelFormat;
    writer->codec->time_base = AVRational{1, framesPerSecond};
    writer->codec->framerate = AVRational{framesPerSecond, 1};
    writer->stream->time_base = writer->codec->time_base;
    if (writer->format->oformat->flags & AVFMT_GLOBALHEADER)
        writer->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!gif)
        av_opt_set(writer->codec->priv_data, "crf", "18", 0);
    writer->frame = av_frame_alloc();
    writer->packet = av_packet_alloc();
    writer->scaler = sws_getContext(width, height, AV_PIX_FMT_BGR0, writer->codec->width,
                                    writer->codec->height, pixelFormat, SWS_POINT, nullptr, nullptr, nullptr);
    bool ready = writer->frame && writer->packet && writer->scaler &&
                 avcodec_open2(writer->codec, encoder, nullptr) >= 0 &&
                 avcodec_parameters_from_context(writer->stream->codecpar, writer->codec) >= 0;
    if (ready) {
        writer->frame->format = pixelFormat;
        writer->frame->width = writer->codec->width;
        writer->frame->height = writer->codec->height;
        ready = av_frame_get_buffer(writer->frame, 0) >= 0 &&
                avio_open(&writer->format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    if (ready)
        ready = avformat_write_header(writer->format, nullptr) >= 0;
    if (!ready) {
        const bool opened = writer->format->pb != nullptr;
        freeWriter(writer);
        if (opened)
            std::remove(path.c_str());
        return nullptr;
    }
    writer->headerWritten = true;
    return writer;
}

bool writeFrameVideo(FrameVideoWriter* writer, const FrameView& frame) {
    if (!writer || frame.width != writer->sourceWidth || frame.height != writer->sourceHeight)
        return false;
    if (av_frame_make_writable(writer->frame) < 0)
        return false;
    const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(frame.pixels)};
    const int sourceStride[1] = {frame.stride * 4};
    sws_scale(writer->scaler, source, sourceStride, 0, frame.height, writer->frame->data,
              writer->frame->linesize);
    writer->frame->pts = writer->nextPts++;
    return encode(*writer, writer->frame);
}

bool closeFrameVideo(FrameVideoWriter* writer) {
    if (!writer)
        return false;
    bool ok = encode(*writer, nullptr);
    if (writer->headerWritten)
        ok = av_write_trailer(writer->format) >= 0 && ok;
    freeWriter(writer);
    return ok;
}
