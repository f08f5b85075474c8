// The video writer plugin: frames of one size as a video file through
// FFmpeg's libraries, in the container the path's extension names; the
// frame writer (framewriter.cpp) calls it.
#include "platform/linux/host/videowriter.h"

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Encodes equally sized 32-bit frames, and optionally one block of 16-bit stereo sound, into a
// single media file. Opening builds the encoders, the scaler and the container, and writes the
// header last, because the streams have to be complete by then. Each picture is converted into one
// reused frame, encoded, and its packets are interleaved into the container; sound takes the same
// path through its own encoder, sharing the packet. Closing flushes the picture encoder, writes
// the trailer and frees everything, so the writer must not be used afterwards.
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
    // The sound track, when there is one.
    AVCodecContext* soundCodec = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* soundFrame = nullptr;
};

namespace platform {

namespace {

// Sends frame (null to flush) to one of the writer's encoders and writes
// every packet it has ready into its stream.
bool encode(FrameVideoWriter& writer, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    // The loop below empties the encoder after every frame, so it has room for the next one here.
    if (avcodec_send_frame(codec, frame) < 0)
        return false;
    for (;;) {
        const int result = avcodec_receive_packet(codec, writer.packet);
        // EAGAIN means the encoder wants another frame before it can give a packet, EOF that a
        // flush has finished; both are normal ends.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return false;
        // The muxer may change a stream's time base when the header is written. If 1/25 became
        // 1/12800, a pts of 3 would turn into 1536.
        av_packet_rescale_ts(writer.packet, codec->time_base, stream->time_base);
        writer.packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the same one
        // serves the next round.
        if (av_interleaved_write_frame(writer.format, writer.packet) < 0)
            return false;
    }
}

bool encode(FrameVideoWriter& writer, AVFrame* frame) {
    return encode(writer, writer.codec, writer.stream, frame);
}

// The sound track: AAC, stereo, at soundRate; false when it cannot be made.
bool addSoundTrack(FrameVideoWriter& writer, int soundRate) {
    // Whatever is allocated before a failure stays in the writer, where freeWriter releases it.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    writer.soundStream = encoder ? avformat_new_stream(writer.format, nullptr) : nullptr;
    writer.soundCodec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    writer.soundFrame = av_frame_alloc();
    if (!writer.soundStream || !writer.soundCodec || !writer.soundFrame)
        return false;
    AVCodecContext* codec = writer.soundCodec;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = soundRate;
    codec->bit_rate = 192000;
    av_channel_layout_default(&codec->ch_layout, 2);
    codec->time_base = AVRational{1, soundRate};
    writer.soundStream->time_base = codec->time_base;
    // Has to be set before the encoder is opened, since opening produces the global header that is
    // then copied into the stream's parameters.
    if (writer.format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return avcodec_open2(codec, encoder, nullptr) >= 0 &&
           avcodec_parameters_from_context(writer.soundStream->codecpar, codec) >= 0;
}

// Also accepts a half-built writer: the FFmpeg free functions ignore null members. The output is
// closed before the format context that points to it; that context frees the streams.
void freeWriter(FrameVideoWriter* writer) {
    av_frame_free(&writer->soundFrame);
    avcodec_free_context(&writer->soundCodec);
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

FrameVideoWriter* openVideo(const std::string& path, int width, int height, int framesPerSecond, int soundRate) {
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
    // Anything but GIF prefers libx264, whatever the container's default; without it the
    // container's own default codec is tried.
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
    // Rounds up to even: 321 becomes 322, while 320 stays 320. The scaler stretches the picture by
    // that one pixel.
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
    // With no sound rate, or a container without a default audio codec, soundCodec stays null and
    // writeSound does nothing. The track has to exist before the header is written.
    if (ready && soundRate > 0 && writer->format->oformat->audio_codec != AV_CODEC_ID_NONE)
        ready = addSoundTrack(*writer, soundRate);
    if (ready) {
        // av_frame_get_buffer sizes the picture's buffer from these three fields.
        writer->frame->format = pixelFormat;
        writer->frame->width = writer->codec->width;
        writer->frame->height = writer->codec->height;
        ready = av_frame_get_buffer(writer->frame, 0) >= 0 &&
                avio_open(&writer->format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0;
    }
    if (ready)
        ready = avformat_write_header(writer->format, nullptr) >= 0;
    if (!ready) {
        // Read before freeWriter destroys the format. A failure before the output was opened
        // leaves a file already at that path alone; a later one removes the partial output.
        const bool opened = writer->format->pb != nullptr;
        freeWriter(writer);
        if (opened)
            std::remove(path.c_str());
        return nullptr;
    }
    writer->headerWritten = true;
    return writer;
}

bool writeVideo(FrameVideoWriter* writer, const FrameView& frame) {
    // The scaler was built for exactly this size.
    if (!writer || frame.width != writer->sourceWidth || frame.height != writer->sourceHeight)
        return false;
    // The encoder may still hold the previous picture's buffer; in that case the frame gets a new
    // one instead of overwriting it.
    if (av_frame_make_writable(writer->frame) < 0)
        return false;
    const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(frame.pixels)};
    // The view's stride counts pixels, the scaler wants bytes.
    const int sourceStride[1] = {frame.stride * 4};
    sws_scale(writer->scaler, source, sourceStride, 0, frame.height, writer->frame->data,
              writer->frame->linesize);
    // One tick is one frame's duration, so at 25 frames per second pts 50 is shown at two seconds.
    writer->frame->pts = writer->nextPts++;
    return encode(*writer, writer->frame);
}

// The samples go to the encoder in its frames of frame_size, the last one
// padded with silence; AAC's priming delay is the container's to hide.
bool writeSound(FrameVideoWriter* writer, const std::vector<std::int16_t>& stereoFrames) {
    // Takes the whole track in one call, because the flush at the end leaves the encoder accepting
    // no more frames. A writer without a sound track reports success.
    if (!writer)
        return false;
    if (!writer->soundCodec)
        return true;
    AVCodecContext* codec = writer->soundCodec;
    AVFrame* frame = writer->soundFrame;
    const std::int64_t total = static_cast<std::int64_t>(stereoFrames.size()) / 2;
    const int size = codec->frame_size > 0 ? codec->frame_size : 1024;
    // With 2500 stereo frames and a size of 1024, at runs through 0, 1024 and 2048; the last round
    // holds 452 real samples and 572 of silence.
    for (std::int64_t at = 0; at < total; at += size) {
        // Unreferencing also resets the frame's fields, hence they are filled in again each round.
        av_frame_unref(frame);
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        frame->nb_samples = size;
        if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
            return false;
        auto* left = reinterpret_cast<float*>(frame->data[0]);
        auto* right = reinterpret_cast<float*>(frame->data[1]);
        for (int i = 0; i < size; ++i) {
            const bool inside = at + i < total;
            left[i] = inside ? stereoFrames[2 * (at + i)] / 32768.0f : 0.0f;
            right[i] = inside ? stereoFrames[2 * (at + i) + 1] / 32768.0f : 0.0f;
        }
        // The time base is one over the sample rate, so the sample index is the timestamp.
        frame->pts = at;
        if (!encode(*writer, codec, writer->soundStream, frame))
            return false;
    }
    return encode(*writer, codec, writer->soundStream, nullptr);
}

bool closeVideo(FrameVideoWriter* writer) {
    if (!writer)
        return false;
    // The trailer is attempted even if this flush fails, but the result then stays false.
    bool ok = encode(*writer, nullptr);
    if (writer->headerWritten)
        ok = av_write_trailer(writer->format) >= 0 && ok;
    freeWriter(writer);
    return ok;
}

}  // namespace

// The functions above have internal linkage, so this exported table is how code outside reaches
// them.
extern "C" [[gnu::visibility("default")]] const VideoWriterService vellumineVideoWriterService = {
    .open = openVideo,
    .write = writeVideo,
    .writeSound = writeSound,
    .close = closeVideo,
};

}  // namespace platform
