// Sounds through FFmpeg's libraries: a WAV that Windows plays as it is (PCM,
// MS ADPCM or IMA ADPCM, mono or stereo) stays byte for byte; any other sound
// FFmpeg reads (MP3, Ogg Vorbis, FLAC, Opus, AAC in M4A, WAVs of other
// codings) becomes 16-bit PCM in a WAV.
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/linux/plugins/convert/internal.h"

namespace {

// Higher rates are brought down to this; the show gains nothing above it.
constexpr int maxSampleRate = 48000;

bool windowsPlays(const AVFormatContext* input, const AVCodecParameters& codec) {
    if (std::string(input->iformat->name) != "wav" || codec.ch_layout.nb_channels > 2)
        return false;
    switch (codec.codec_id) {
        case AV_CODEC_ID_PCM_U8:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_ADPCM_MS:
        case AV_CODEC_ID_ADPCM_IMA_WAV:
            return true;
        default:
            return false;
    }
}

void putLittleEndian(Bytes& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

constexpr std::size_t wavHeaderSize = 44;

// The header of a canonical WAV of 16-bit PCM, written over the first
// wavHeaderSize bytes of wav, which the samples follow.
void writeWavHeader(Bytes& wav, int channels, int rate) {
    Bytes header;
    const auto dataSize = static_cast<std::uint32_t>(wav.size() - wavHeaderSize);
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    putLittleEndian(header, 36 + dataSize, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(header, 16, 4);
    putLittleEndian(header, 1, 2);  // PCM
    putLittleEndian(header, static_cast<std::uint32_t>(channels), 2);
    putLittleEndian(header, static_cast<std::uint32_t>(rate), 4);
    putLittleEndian(header, static_cast<std::uint32_t>(rate * channels * 2), 4);
    putLittleEndian(header, static_cast<std::uint32_t>(channels * 2), 2);
    putLittleEndian(header, 16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(header, dataSize, 4);
    std::copy(header.begin(), header.end(), wav.begin());
}

std::string soundLimitText() {
    return "a sound may last at most " + durationText(maxSoundSeconds);
}

struct Decoder {
    AVCodecContext* context = nullptr;
    ~Decoder() { avcodec_free_context(&context); }
};

struct Resampler {
    SwrContext* context = nullptr;
    ~Resampler() { swr_free(&context); }
};

// When the first frame of a video stream is shown, in seconds of the file's
// timeline, from the packets the sound's decoding reads anyway: the time of
// the first frame its decoder gives, which is the frame a converted video
// starts with (a container's or a stream header's start time can be earlier,
// as an AVI's stream that starts late is read). Without a decoder, the time
// of the first packet, then the stream's start time.
class FirstFrame {
  public:
    explicit FirstFrame(const AVStream* stream) : stream_(stream) {
        if (const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id)) {
            decoder_.context = avcodec_alloc_context3(codec);
            // One thread: the first frame comes out of the first packets.
            if (decoder_.context && frame_ &&
                avcodec_parameters_to_context(decoder_.context, stream->codecpar) >= 0) {
                decoder_.context->pkt_timebase = stream->time_base;
                decoder_.context->thread_count = 1;
                if (avcodec_open2(decoder_.context, codec, nullptr) < 0)
                    avcodec_free_context(&decoder_.context);
            } else {
                avcodec_free_context(&decoder_.context);
            }
        }
    }
    ~FirstFrame() { av_frame_free(&frame_); }

    int index() const { return stream_->index; }
    // Takes one of the stream's packets, or null at the end of the file.
    void take(const AVPacket* packet) {
        if (found_)
            return;
        if (packet && packetTime_ == AV_NOPTS_VALUE)
            packetTime_ = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (!decoder_.context)
            return;
        // A packet the decoder refuses is skipped, as the video's conversion skips it.
        avcodec_send_packet(decoder_.context, packet);
        while (!found_ && avcodec_receive_frame(decoder_.context, frame_) >= 0) {
            if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
                found_ = true;
                frameTime_ = frame_->best_effort_timestamp;
            }
            av_frame_unref(frame_);
        }
        if (found_)
            avcodec_free_context(&decoder_.context);  // nothing more is needed of it
    }
    double seconds() const {
        std::int64_t time = found_ ? frameTime_ : packetTime_;
        if (time == AV_NOPTS_VALUE)
            time = stream_->start_time;
        return time == AV_NOPTS_VALUE ? 0 : static_cast<double>(time) * av_q2d(stream_->time_base);
    }

  private:
    const AVStream* stream_;
    Decoder decoder_;
    AVFrame* frame_ = av_frame_alloc();
    bool found_ = false;
    std::int64_t frameTime_ = AV_NOPTS_VALUE;
    std::int64_t packetTime_ = AV_NOPTS_VALUE;
};

// Decodes the stream and resamples it into 16-bit interleaved samples, after
// room for the WAV's header, so that the WAV is made in place; given a video
// stream, it finds the time of its first frame on the way.
class SoundDecoding {
  public:
    SoundDecoding(AVFormatContext* input, int streamIndex, FirstFrame* video = nullptr)
        : input_(input), stream_(input->streams[streamIndex]), video_(video) {}
    ~SoundDecoding() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
    }

    bool run();
    // The WAV, once run: header and samples.
    Bytes takeWav() { return std::move(samples_); }
    int channels() const { return channels_; }
    int rate() const { return rate_; }
    // When the first sample decoded is heard, in seconds of the file's
    // timeline; 0 when its frame had no timestamp.
    double firstSeconds() const { return firstSeconds_; }
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& what, int code) {
        error_ = what + ": " + ffmpegError(code);
        return false;
    }
    bool open();
    bool convert(const AVFrame* frame);

    AVFormatContext* input_;
    AVStream* stream_;
    FirstFrame* video_;
    Decoder decoder_;
    Resampler resampler_;
    AVFrame* frame_ = av_frame_alloc();
    AVPacket* packet_ = av_packet_alloc();
    Bytes samples_ = Bytes(wavHeaderSize);
    // The most sample bytes the length limit lets in.
    std::size_t maxBytes_ = 0;
    int channels_ = 0;
    int rate_ = 0;
    double firstSeconds_ = 0;
    bool started_ = false;
    std::string error_;
};

bool SoundDecoding::open() {
    const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
    if (!codec) {
        error_ = "FFmpeg has no decoder for its coding";
        return false;
    }
    decoder_.context = avcodec_alloc_context3(codec);
    if (!decoder_.context || !frame_ || !packet_)
        return fail("cannot make a decoder", AVERROR(ENOMEM));
    int result = avcodec_parameters_to_context(decoder_.context, stream_->codecpar);
    if (result < 0)
        return fail("cannot set up the decoder", result);
    decoder_.context->pkt_timebase = stream_->time_base;
    result = avcodec_open2(decoder_.context, codec, nullptr);
    if (result < 0)
        return fail("cannot open the decoder", result);

    const AVCodecContext* decoder = decoder_.context;
    AVChannelLayout in{};
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, decoder->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&in, &decoder->ch_layout);
    channels_ = in.nb_channels == 1 ? 1 : 2;
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels_);
    rate_ = std::min(decoder->sample_rate, maxSampleRate);
    result = swr_alloc_set_opts2(&resampler_.context, &out, AV_SAMPLE_FMT_S16, rate_, &in,
                                 decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (result < 0)
        return fail("cannot set up the resampler", result);
    result = swr_init(resampler_.context);
    if (result < 0)
        return fail("cannot set up the resampler", result);
    const std::size_t bytesPerSecond = static_cast<std::size_t>(rate_) * channels_ * 2;
    maxBytes_ = static_cast<std::size_t>(maxSoundSeconds) * bytesPerSecond;
    // Room for the whole sound at once when its length is known, so that the
    // samples are never copied into a larger buffer on the way.
    if (const double seconds = streamSeconds(input_, stream_->index); seconds > 0)
        samples_.reserve(wavHeaderSize + std::min(maxBytes_, static_cast<std::size_t>(seconds * bytesPerSecond) +
                                                                bytesPerSecond));
    return true;
}

// Converts one decoded frame, or (null) what the resampler still holds.
bool SoundDecoding::convert(const AVFrame* frame) {
    const int inputCount = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(resampler_.context, inputCount);
    if (room < 0)
        return fail("cannot resample", room);
    const std::size_t before = samples_.size();
    if (before - wavHeaderSize > maxBytes_) {
        error_ = "it lasts longer than " + durationText(maxSoundSeconds) + "; " + soundLimitText();
        return false;
    }
    samples_.resize(before + static_cast<std::size_t>(room) * channels_ * 2);
    std::uint8_t* out = samples_.data() + before;
    const int made =
        swr_convert(resampler_.context, &out, room,
                    frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, inputCount);
    if (made < 0) {
        samples_.resize(before);
        return fail("cannot resample", made);
    }
    samples_.resize(before + static_cast<std::size_t>(made) * channels_ * 2);
    return true;
}

bool SoundDecoding::run() {
    if (!open())
        return false;
    bool ended = false;
    while (!ended) {
        int result = av_read_frame(input_, packet_);
        if (result < 0) {
            ended = true;
            avcodec_send_packet(decoder_.context, nullptr);
            if (video_)
                video_->take(nullptr);
        } else {
            if (video_ && packet_->stream_index == video_->index())
                video_->take(packet_);
            const bool ours = packet_->stream_index == stream_->index;
            // A damaged packet is skipped, as a player would.
            if (ours)
                avcodec_send_packet(decoder_.context, packet_);
            av_packet_unref(packet_);
            if (!ours)
                continue;
        }
        while (avcodec_receive_frame(decoder_.context, frame_) >= 0) {
            if (!started_) {
                started_ = true;
                if (frame_->best_effort_timestamp != AV_NOPTS_VALUE)
                    firstSeconds_ = static_cast<double>(frame_->best_effort_timestamp) * av_q2d(stream_->time_base);
            }
            const bool converted = convert(frame_);
            av_frame_unref(frame_);
            if (!converted)
                return false;
        }
    }
    if (!convert(nullptr))
        return false;
    if (samples_.size() == wavHeaderSize) {
        error_ = "no sound could be decoded";
        return false;
    }
    if (samples_.size() - wavHeaderSize > maxBytes_) {
        error_ = "it lasts longer than " + durationText(maxSoundSeconds) + "; " + soundLimitText();
        return false;
    }
    writeWavHeader(samples_, channels_, rate_);
    return true;
}

std::string codingName(const AVCodecParameters& codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec.codec_id);
    return descriptor ? descriptor->long_name : "unknown";
}

}  // namespace

EmbeddedMedium embedVideoSound(const std::string& path, AVFormatContext* input, int videoStream, int audioStream,
                               double leadSeconds) {
    EmbeddedMedium medium;
    medium.kind = EmbeddedKind::wav;
    const AVCodecParameters& codec = *input->streams[audioStream]->codecpar;
    FirstFrame firstFrame(input->streams[videoStream]);
    SoundDecoding decoding(input, audioStream, &firstFrame);
    if (!decoding.run()) {
        medium.error = path + ": its sound track cannot be converted to a WAV sound: " + decoding.error();
        return medium;
    }
    Bytes wav = decoding.takeWav();
    // Where the first sample goes: the lead, moved by how much later (or
    // earlier) than the first frame the sound begins.
    const double videoStart = firstFrame.seconds();
    const std::size_t frameBytes = static_cast<std::size_t>(decoding.channels()) * 2;
    const long long shift = std::llround((leadSeconds + decoding.firstSeconds() - videoStart) * decoding.rate());
    const auto samples = wav.begin() + static_cast<std::ptrdiff_t>(wavHeaderSize);
    if (shift > 0) {
        // Made anew rather than inserted into: the header stays in front,
        // the silence follows it, then the samples.
        const std::size_t silence = static_cast<std::size_t>(shift) * frameBytes;
        Bytes moved(wav.size() + silence, 0);
        std::copy(wav.begin(), samples, moved.begin());
        std::copy(samples, wav.end(), moved.begin() + static_cast<std::ptrdiff_t>(wavHeaderSize + silence));
        wav = std::move(moved);
    } else if (shift < 0) {
        const std::size_t cut = std::min(wav.size() - wavHeaderSize, static_cast<std::size_t>(-shift) * frameBytes);
        wav.erase(samples, samples + static_cast<std::ptrdiff_t>(cut));
    }
    if (wav.size() - wavHeaderSize > maxConvertedBytes) {
        medium.error = path + ": its sound track would be over " + std::to_string(maxConvertedBytes >> 20) +
                       " MB as a WAV";
        return medium;
    }
    writeWavHeader(wav, decoding.channels(), decoding.rate());
    medium.bytes = std::move(wav);
    medium.size = medium.bytes.size();
    medium.notes.push_back(baseName(path) + ": its " + codingName(codec) +
                           " sound track becomes the slide's sound, a 16-bit PCM WAV (" +
                           std::to_string(decoding.rate()) + " Hz, " +
                           (decoding.channels() == 1 ? "mono" : "stereo") + ") that starts with the video");
    medium.ok = true;
    return medium;
}

EmbeddedMedium embedSound(const std::string& path, AVFormatContext* input, int audioStream) {
    EmbeddedMedium medium;
    medium.kind = EmbeddedKind::wav;
    const AVCodecParameters& codec = *input->streams[audioStream]->codecpar;
    if (windowsPlays(input, codec))
        return embedAsItIs(path, medium);
    if (const double seconds = streamSeconds(input, audioStream); seconds > maxSoundSeconds) {
        medium.error = path + " is a sound of " + secondsText(seconds) + "; " + soundLimitText();
        return medium;
    }
    SoundDecoding decoding(input, audioStream);
    if (!decoding.run()) {
        medium.error = path + " cannot be converted to a WAV sound: " + decoding.error();
        return medium;
    }
    medium.bytes = decoding.takeWav();
    medium.size = medium.bytes.size();
    medium.notes.push_back(baseName(path) + ": " + codingName(codec) +
                           " sound converted to 16-bit PCM WAV (" + std::to_string(decoding.rate()) +
                           " Hz, " + (decoding.channels() == 1 ? "mono" : "stereo") + ")");
    medium.ok = true;
    return medium;
}
