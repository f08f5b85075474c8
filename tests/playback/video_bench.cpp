// The hold phase of a 640 x 480 Cinepak video stretched to 1920 x 1080: the
// cost of one tick when every frame is shown, when a short hold skips frames,
// and FFmpeg's own decoding of the same frames for comparison.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/linux/host/host.h"
#include "platform/linux/vfw/decodecounts.h"
#include "playback/video.h"

namespace {

struct Screen {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 1920, 1080);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    ~Screen() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// One hold phase per iteration, with ticks evenly spread over it; the time
// per tick is reported as the rate's inverse.
void holdPhase(benchmark::State& state, bool draw) {
    startHeadless(HeadlessDisplay{1920, 1080, 1920, 1080, 0});
    Screen screen;
    const int slot = openVideo(VELLUMINE_BENCH_CLIP);
    if (slot < 0 || openVideoStream(slot) != 0) {
        state.SkipWithError("cannot open the clip");
        return;
    }
    const VideoSlot& video = videoSlots[slot];
    const long frames = video.endFrame - video.firstFrame;
    const long ticks = frames * state.range(0) / 100;
    const long decodedBefore = videoDecodeCounts().framesDecoded;
    long holds = 0;
    for (auto _ : state) {
        for (long tick = 0; tick < ticks; ++tick) {
            const float fraction = static_cast<float>(tick) / static_cast<float>(ticks);
            if (draw) {
                drawVideoFrame(screen.dc, 0, 0, 1920, 1080, fraction, slot);
            } else {
                benchmark::DoNotOptimize(
                    AVIStreamGetFrame(video.frameReader, videoFramePosition(video, fraction)));
            }
        }
        ++holds;
    }
    const double decoded = static_cast<double>(videoDecodeCounts().framesDecoded - decodedBefore);
    state.counters["tick"] = benchmark::Counter(static_cast<double>(holds * ticks),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["decodes_per_frame"] = decoded / static_cast<double>(holds * frames);
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["ticks_per_hold"] = static_cast<double>(ticks);
    closeVideo();
}

// Ticks per hold as a percentage of the frames: 100 shows every frame, 33 a
// hold a third as long as the video, skipping two frames of three.
void BM_HoldDrawn(benchmark::State& state) {
    holdPhase(state, true);
}
void BM_HoldFramesOnly(benchmark::State& state) {
    holdPhase(state, false);
}
BENCHMARK(BM_HoldDrawn)->Arg(100)->Arg(33)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoldFramesOnly)->Arg(100)->Arg(33)->Unit(benchmark::kMillisecond);

// FFmpeg alone: every packet of the clip decoded once, no conversion.
void BM_FfmpegDecode(benchmark::State& state) {
    long frames = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, VELLUMINE_BENCH_CLIP, nullptr, nullptr) != 0) {
            state.SkipWithError("cannot open the clip");
            return;
        }
        avformat_find_stream_info(format, nullptr);
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* decoder = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
        AVCodecContext* codec = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codec, format->streams[index]->codecpar);
        codec->thread_count = 1;
        avcodec_open2(codec, decoder, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(codec, packet) == 0)
                while (avcodec_receive_frame(codec, frame) == 0)
                    ++frames;
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    state.counters["frame"] = benchmark::Counter(static_cast<double>(frames),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FfmpegDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
