// Videos through FFmpeg's libraries: an AVI in a codec that 32-bit Windows
// ships goes in as it is; anything else is decoded, turned upright, brought
// to square pixels within the frame-size limit at a constant frame rate, and
// encoded as MS Video 1 in an AVI, which Windows and Wine both decode. The
// sound of a video is dropped: the player never plays it.
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include "platform/linux/plugins/convert/internal.h"

namespace {

// The codec and the frame-size limit of converted videos, from
// scripts/measure-video-codecs: 10 s of full-HD H.264 at 30 frames a second
// (a slow pan over a photograph, and FFmpeg's moving test pattern), encoded
// on a 16-core machine under load (encoding time of the pan; bytes a second
// and PSNR against the source at that size, for the pan and the pattern):
//   codec       size      encoding       bytes a second       PSNR
//   MS Video 1   320x180    2.4 s     0.03 MB    0.07 MB   28.9 dB   30.6 dB
//   MS Video 1   640x360    5.3 s     0.13 MB    0.21 MB   29.4 dB   32.1 dB
//   MS Video 1   800x448    8.4 s     0.21 MB    0.30 MB   29.8 dB   32.6 dB
//   MS Video 1  1024x576   15.0 s     0.36 MB    0.48 MB   30.0 dB   33.3 dB
//   MS Video 1  1280x720   19.7 s     0.60 MB    0.73 MB   30.3 dB   33.8 dB
//   Cinepak      320x180   66.4 s     0.23 MB    0.16 MB   34.6 dB   28.7 dB
//   Cinepak      640x360  276.4 s     0.69 MB    0.40 MB   34.6 dB   31.7 dB
// Cinepak looks better on the photograph but encodes 20 to 50 times slower:
// a minute of phone video would take half an hour. MS Video 1's quality
// hardly depends on the size, so the limit is set by time and bytes: the
// player shows a video at its own frame size on a full screen (it is not
// stretched), and 1024 wide fills a 1024x768 screen and half of a full-HD
// one, at about one and a half times the clip's length to encode; 1280x720
// costs two thirds more bytes for a third of a decibel.
constexpr int maxVideoWidth = 1024;
constexpr int maxVideoHeight = 768;
// The player spreads the frames over the slide's hold and draws one per
// 50 ms tick; 30 a second still shows every frame of a clip held for half as
// long again as it lasts, and a phone's 60 would only double the file.
constexpr int maxFrameRate = 30;
// The codec of converted videos.
constexpr AVCodecID targetCodec = AV_CODEC_ID_MSVIDEO1;
constexpr AVPixelFormat targetPixels = AV_PIX_FMT_RGB555LE;
constexpr const char* targetCodecName = "MS Video 1";

// Windows' own video codecs (msvidc32, iccvid, msrle32 and uncompressed
// frames), which Wine has as well.
bool windowsDecodes(const AVCodecParameters& codec) {
    switch (codec.codec_id) {
        case AV_CODEC_ID_MSVIDEO1:
            return codec.bits_per_coded_sample == 8 || codec.bits_per_coded_sample == 16;
        case AV_CODEC_ID_CINEPAK:
        case AV_CODEC_ID_MSRLE:
            return true;
        case AV_CODEC_ID_RAWVIDEO:
            // Plain DIB frames (BI_RGB, BI_BITFIELDS); other raw layouts are
            // YUV, which needs a codec Windows may lack.
            return codec.codec_tag == 0 || codec.codec_tag == 3 ||
                   codec.codec_tag == MKTAG('D', 'I', 'B', ' ');
        default:
            return false;
    }
}

std::string codecName(const AVCodecParameters& codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    std::string name = descriptor ? descriptor->long_name : "an unknown codec";
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    if (codec.codec_tag != 0)
        name += std::string(" (") + av_fourcc_make_string(tag, codec.codec_tag) + ")";
    return name;
}

// The clockwise quarter turns that make the stored frames upright.
int quarterTurns(const AVStream* stream) {
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise))
        return 0;
    const long turns = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

// A frame size within the limit with the picture's shape (square pixels), in
// multiples of four, as the encoder needs.
void targetSize(int width, int height, AVRational pixelAspect, int turns, int& outWidth, int& outHeight) {
    double displayWidth = width;
    if (pixelAspect.num > 0 && pixelAspect.den > 0)
        displayWidth = width * av_q2d(pixelAspect);
    double displayHeight = height;
    if (turns % 2 == 1)
        std::swap(displayWidth, displayHeight);
    const double scale = std::min({1.0, maxVideoWidth / displayWidth, maxVideoHeight / displayHeight});
    outWidth = std::max(4, static_cast<int>(displayWidth * scale) / 4 * 4);
    outHeight = std::max(4, static_cast<int>(displayHeight * scale) / 4 * 4);
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

std::string frameLimitText() {
    return "a video's frames may be at most " + sizeText(maxVideoFrameSide, maxVideoFrameSide);
}

std::string lengthLimitText() {
    return "a video may last at most " + durationText(maxVideoSeconds);
}

struct CodecContext {
    AVCodecContext* context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};

struct FilterGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    ~FilterGraph() { avfilter_graph_free(&graph); }
};

struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

// One conversion: the decoder, the filters, the encoder and the muxer, with
// the first error met.
class Conversion {
  public:
    Conversion(AVFormatContext* input, int streamIndex)
        : input_(input), stream_(input->streams[streamIndex]) {}

    bool run(Bytes& bytes, int& width, int& height, AVRational& rate);
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& what, int code) {
        error_ = output_.overflowed() ? "the AVI would be over " + std::to_string(maxConvertedBytes >> 20) +
                                            " MB, the most a converted medium may be"
                                      : what + ": " + ffmpegError(code);
        return false;
    }
    bool openDecoder();
    bool openFilters(int width, int height, AVRational rate);
    bool openEncoder(int width, int height, AVRational rate);
    bool filterAndEncode(AVFrame* decoded);
    bool drainFilters();
    bool encode(AVFrame* frame);
    bool withinLimits(const AVFrame* frame);

    AVFormatContext* input_;
    AVStream* stream_;
    CodecContext decoder_;
    FilterGraph filters_;
    CodecContext encoder_;
    MemoryOutput output_;
    AVStream* outputStream_ = nullptr;
    Frame filtered_;
    Packet encoded_;
    std::int64_t decodedFrames_ = 0;
    std::int64_t firstTime_ = AV_NOPTS_VALUE;
    std::string error_;
};

bool Conversion::openDecoder() {
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!codec) {
        error_ = "FFmpeg has no decoder for " + codecName(*stream_->codecpar);
        return false;
    }
    decoder_.context = avcodec_alloc_context3(codec);
    if (!decoder_.context)
        return fail("cannot make a decoder", AVERROR(ENOMEM));
    int result = avcodec_parameters_to_context(decoder_.context, stream_->codecpar);
    if (result < 0)
        return fail("cannot set up the decoder", result);
    decoder_.context->pkt_timebase = stream_->time_base;
    // Each frame thread holds a frame or more of its own: as many threads as
    // frames of four bytes a pixel fit in 256 MB (at least one; all cores for
    // full HD, one for frames of 8192x8192, which took 1.8 GB on 16 cores).
    const std::int64_t frameBytes =
        std::max<std::int64_t>(1, std::int64_t{stream_->codecpar->width} * stream_->codecpar->height * 4);
    const std::int64_t threads = (std::int64_t{256} << 20) / frameBytes;
    decoder_.context->thread_count = threads >= 16 ? 0 : static_cast<int>(std::max<std::int64_t>(1, threads));
    result = avcodec_open2(decoder_.context, codec, nullptr);
    return result >= 0 || fail("cannot open the decoder", result);
}

bool Conversion::openFilters(int width, int height, AVRational rate) {
    filters_.graph = avfilter_graph_alloc();
    if (!filters_.graph)
        return fail("cannot make the filters", AVERROR(ENOMEM));
    const AVCodecContext* decoder = decoder_.context;
    AVRational aspect = decoder->sample_aspect_ratio;
    if (aspect.num <= 0 || aspect.den <= 0)
        aspect = AVRational{1, 1};
    const std::string sourceArguments =
        "video_size=" + std::to_string(decoder->width) + "x" + std::to_string(decoder->height) +
        ":pix_fmt=" + std::to_string(decoder->pix_fmt) +
        ":time_base=" + std::to_string(stream_->time_base.num) + "/" +
        std::to_string(stream_->time_base.den) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
        std::to_string(aspect.den);
    int result = avfilter_graph_create_filter(&filters_.source, avfilter_get_by_name("buffer"), "in",
                                              sourceArguments.c_str(), nullptr, filters_.graph);
    if (result < 0)
        return fail("cannot make the filters", result);
    result = avfilter_graph_create_filter(&filters_.sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                          nullptr, filters_.graph);
    if (result < 0)
        return fail("cannot make the filters", result);

    static const char* const turnFilters[] = {"", "transpose=clock,", "hflip,vflip,", "transpose=cclock,"};
    // The scaler comes last, so that it also makes the encoder's pixels and
    // no other scaler is put in.
    const std::string description = std::string(turnFilters[quarterTurns(stream_)]) +
                                    "fps=" + std::to_string(rate.num) + "/" + std::to_string(rate.den) +
                                    ",scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                    ":flags=area,setsar=1,format=" + av_get_pix_fmt_name(targetPixels);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return fail("cannot make the filters", AVERROR(ENOMEM));
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = filters_.source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = filters_.sink;
    result = avfilter_graph_parse_ptr(filters_.graph, description.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (result < 0)
        return fail("cannot make the filters", result);
    result = avfilter_graph_config(filters_.graph, nullptr);
    return result >= 0 || fail("cannot make the filters", result);
}

bool Conversion::openEncoder(int width, int height, AVRational rate) {
    const AVCodec* codec = avcodec_find_encoder(targetCodec);
    if (!codec) {
        error_ = std::string("FFmpeg has no ") + targetCodecName + " encoder";
        return false;
    }
    encoder_.context = avcodec_alloc_context3(codec);
    if (!encoder_.context)
        return fail("cannot make the encoder", AVERROR(ENOMEM));
    AVCodecContext* encoder = encoder_.context;
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = targetPixels;
    encoder->time_base = av_inv_q(rate);
    encoder->framerate = rate;
    encoder->sample_aspect_ratio = AVRational{1, 1};
    encoder->flags |= AV_CODEC_FLAG_BITEXACT;

    std::string error;
    if (!output_.open("avi", error)) {
        error_ = "cannot make the AVI: " + error;
        return false;
    }
    int result = avcodec_open2(encoder, codec, nullptr);
    if (result < 0)
        return fail("cannot open the encoder", result);
    outputStream_ = avformat_new_stream(output_.context(), nullptr);
    if (!outputStream_)
        return fail("cannot make the AVI", AVERROR(ENOMEM));
    result = avcodec_parameters_from_context(outputStream_->codecpar, encoder);
    if (result < 0)
        return fail("cannot make the AVI", result);
    outputStream_->time_base = encoder->time_base;
    outputStream_->avg_frame_rate = rate;
    result = avformat_write_header(output_.context(), nullptr);
    return result >= 0 || fail("cannot write the AVI", result);
}

bool Conversion::encode(AVFrame* frame) {
    int result = avcodec_send_frame(encoder_.context, frame);
    if (result < 0)
        return fail("cannot encode a frame", result);
    while ((result = avcodec_receive_packet(encoder_.context, encoded_.packet)) >= 0) {
        av_packet_rescale_ts(encoded_.packet, encoder_.context->time_base, outputStream_->time_base);
        encoded_.packet->stream_index = outputStream_->index;
        result = av_interleaved_write_frame(output_.context(), encoded_.packet);
        if (result < 0)
            return fail("cannot write the AVI", result);
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF || fail("cannot encode a frame", result);
}

// Sends one decoded frame through the filters and encodes what comes out.
bool Conversion::filterAndEncode(AVFrame* decoded) {
    const int result = av_buffersrc_add_frame_flags(filters_.source, decoded, AV_BUFFERSRC_FLAG_KEEP_REF);
    return (result >= 0 || fail("cannot filter a frame", result)) && drainFilters();
}

bool Conversion::drainFilters() {
    const AVRational filteredBase = av_buffersink_get_time_base(filters_.sink);
    int result;
    while ((result = av_buffersink_get_frame(filters_.sink, filtered_.frame)) >= 0) {
        filtered_.frame->pict_type = AV_PICTURE_TYPE_NONE;
        filtered_.frame->pts = av_rescale_q(filtered_.frame->pts, filteredBase, encoder_.context->time_base);
        const bool encoded = encode(filtered_.frame);
        av_frame_unref(filtered_.frame);
        if (!encoded)
            return false;
    }
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF || fail("cannot filter a frame", result);
}

// A decoded frame within the limits: its size, its time since the first
// frame, and the count of frames so far; false with error set.
bool Conversion::withinLimits(const AVFrame* frame) {
    if (frame->width > maxVideoFrameSide || frame->height > maxVideoFrameSide) {
        error_ = "it has a frame of " + sizeText(frame->width, frame->height) + "; " + frameLimitText();
        return false;
    }
    if (++decodedFrames_ > maxVideoFrames) {
        error_ = "it has more than " + std::to_string(maxVideoFrames) + " frames; " + lengthLimitText();
        return false;
    }
    if (frame->pts == AV_NOPTS_VALUE)
        return true;
    if (firstTime_ == AV_NOPTS_VALUE)
        firstTime_ = frame->pts;
    const double seconds = static_cast<double>(frame->pts - firstTime_) * av_q2d(stream_->time_base);
    if (seconds > maxVideoSeconds) {
        error_ = "it has a frame at " + secondsText(seconds) + "; " + lengthLimitText();
        return false;
    }
    return true;
}

bool Conversion::run(Bytes& bytes, int& width, int& height, AVRational& rate) {
    if (!openDecoder())
        return false;
    rate = av_guess_frame_rate(input_, stream_, nullptr);
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{25, 1};
    if (av_cmp_q(rate, AVRational{maxFrameRate, 1}) > 0)
        rate = AVRational{maxFrameRate, 1};
    targetSize(decoder_.context->width, decoder_.context->height, stream_->codecpar->sample_aspect_ratio,
               quarterTurns(stream_), width, height);
    if (!openFilters(width, height, rate) || !openEncoder(width, height, rate))
        return false;

    Packet packet;
    Frame decoded;
    // Where the last frame ends, so that the frame-rate filter keeps it for
    // its whole time.
    std::int64_t end = AV_NOPTS_VALUE;
    const std::int64_t frameTime = av_rescale_q(1, av_inv_q(rate), stream_->time_base);
    bool ended = false;
    while (!ended) {
        int result = av_read_frame(input_, packet.packet);
        if (result < 0) {
            ended = true;
            avcodec_send_packet(decoder_.context, nullptr);
        } else {
            const bool ours = packet.packet->stream_index == stream_->index;
            // A packet the decoder refuses is skipped, as a player would.
            if (ours)
                avcodec_send_packet(decoder_.context, packet.packet);
            av_packet_unref(packet.packet);
            if (!ours)
                continue;
        }
        while ((result = avcodec_receive_frame(decoder_.context, decoded.frame)) >= 0) {
            decoded.frame->pts = decoded.frame->best_effort_timestamp;
            if (!withinLimits(decoded.frame)) {
                av_frame_unref(decoded.frame);
                return false;
            }
            // The AVI starts with the first frame: its time is taken off
            // every frame's, else the frames after it would come that much
            // late (the AVI's writer puts the first frame first whatever its
            // time, and empty frames before the next).
            if (decoded.frame->pts != AV_NOPTS_VALUE && firstTime_ != AV_NOPTS_VALUE)
                decoded.frame->pts -= firstTime_;
            if (decoded.frame->pts != AV_NOPTS_VALUE) {
                const std::int64_t duration =
                    decoded.frame->pkt_duration > 0 ? decoded.frame->pkt_duration : frameTime;
                end =
                    std::max(end == AV_NOPTS_VALUE ? decoded.frame->pts : end, decoded.frame->pts + duration);
            }
            const bool passed = filterAndEncode(decoded.frame);
            av_frame_unref(decoded.frame);
            if (!passed)
                return false;
        }
    }
    const int closed = av_buffersrc_close(filters_.source, end, AV_BUFFERSRC_FLAG_PUSH);
    if (closed < 0)
        return fail("cannot filter a frame", closed);
    if (!drainFilters() || !encode(nullptr))
        return false;
    if (outputStream_->nb_frames == 0) {
        error_ = "no frame could be decoded";
        return false;
    }
    const int result = av_write_trailer(output_.context());
    if (result < 0)
        return fail("cannot write the AVI", result);
    bytes = output_.take();
    return true;
}

}  // namespace

// What the file says of itself, checked before anything is decoded; the
// frames are checked again as they come.
std::string videoRefusal(const AVFormatContext* input, int videoStream) {
    const AVCodecParameters& codec = *input->streams[videoStream]->codecpar;
    if (std::string(input->iformat->name) == "avi" && windowsDecodes(codec))
        return {};
    if (codec.width > maxVideoFrameSide || codec.height > maxVideoFrameSide)
        return "is a video of " + sizeText(codec.width, codec.height) + " frames; " + frameLimitText();
    if (const double seconds = streamSeconds(input, videoStream); seconds > maxVideoSeconds)
        return "is a video of " + secondsText(seconds) + "; " + lengthLimitText();
    return {};
}

EmbeddedMedium embedVideo(const std::string& path, AVFormatContext* input, int videoStream,
                          const ConvertOptions& options) {
    EmbeddedMedium medium;
    medium.kind = EmbeddedKind::avi;
    const AVCodecParameters& codec = *input->streams[videoStream]->codecpar;
    const bool avi = std::string(input->iformat->name) == "avi";
    if (avi && (windowsDecodes(codec) || options.keepCodecs)) {
        if (!windowsDecodes(codec)) {
            medium.warnings.push_back(baseName(path) + ": kept in " + codecName(codec) +
                                      " (--keep-codecs), which Windows does not decode: the slide stays "
                                      "black there");
        }
        return embedAsItIs(path, medium);
    }

    if (const std::string refusal = videoRefusal(input, videoStream); !refusal.empty()) {
        medium.error = path + " " + refusal;
        return medium;
    }
    const bool hasSound = findAudioStream(input) >= 0;
    int width = 0;
    int height = 0;
    AVRational rate{};
    Conversion conversion(input, videoStream);
    if (!conversion.run(medium.bytes, width, height, rate)) {
        medium.bytes.clear();
        medium.error = path + " cannot be converted to an AVI video: " + conversion.error();
        return medium;
    }
    medium.size = medium.bytes.size();
    const AVCodecParameters& source = *input->streams[videoStream]->codecpar;
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.4g", av_q2d(rate));
    medium.notes.push_back(baseName(path) + ": " + codecName(source) + " " +
                           sizeText(source.width, source.height) + " video converted to " + targetCodecName +
                           " " + sizeText(width, height) + " at " + rateText + " frames a second in an AVI");
    if (hasSound) {
        medium.notes.push_back(baseName(path) +
                               ": its sound is dropped from the AVI, since the player never plays a video's own sound track");
    }
    medium.ok = true;
    return medium;
}
