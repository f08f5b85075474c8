// The video plugin: the AVIFile subset on FFmpeg. AVI files are read with
// libavformat, frames decoded with libavcodec and converted with libswscale to
// 32-bit bottom-up DIBs. The Windows names are in vfw.cpp.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/linux/kernel/trace.h"
#include "platform/linux/vfw/aviservice.h"
#include "platform/winapi.h"

struct AviFileObject {
    AVFormatContext* format = nullptr;
    int references = 1;
};

struct AviStreamObject {
    AviFileObject* file = nullptr;
    int index = 0;  // in the file's stream list
    LONG start = 0;
    LONG length = 0;
    int width = 0;
    int height = 0;
    DWORD handler = 0;
    DWORD scale = 1;
    DWORD rate = 1;
    int references = 1;
};

// Decodes in file order and keeps the frame shown and the one decoded after
// it, so that a later position costs only the frames up to it.
struct AviFrameReader {
    AviStreamObject* stream = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* shown = nullptr;
    AVFrame* ahead = nullptr;
    std::int64_t shownNumber = -1;  // -1: nothing decoded since the last seek
    std::int64_t aheadNumber = -1;  // -1: no frame waiting
    std::int64_t lastNumber = -1;   // of the last frame decoded
    // Frame numbers of the packets in the decoder, in order. The decoder
    // gives frames back in display order, so the n-th frame out takes the n-th
    // smallest number in; AVI stores no display time of its own.
    std::deque<std::int64_t> pendingNumbers;
    bool draining = false;
    bool ended = false;
    SwsContext* scaler = nullptr;
    std::vector<std::uint8_t> dib;  // header and pixels; valid until the next call
    bool converted = false;         // dib holds shown
};

namespace {

platform::AviDecodeCounts counts;

void releaseFile(AviFileObject* file) {
    if (--file->references > 0)
        return;
    avformat_close_input(&file->format);
    delete file;
}

// The frame number of the frame just decoded: AVI streams count time in
// index entries, so a dropped frame leaves a gap in the numbers.
std::int64_t frameNumber(AviFrameReader& reader) {
    std::int64_t number = reader.lastNumber + 1;
    if (!reader.pendingNumbers.empty()) {
        number = std::max(number, reader.pendingNumbers.front());
        reader.pendingNumbers.pop_front();
    }
    reader.lastNumber = number;
    return number;
}

// Decodes the next frame of the stream into frame; false at the end.
bool decodeNext(AviFrameReader& reader, AVFrame* frame) {
    AVFormatContext* format = reader.stream->file->format;
    while (!reader.ended) {
        int result = avcodec_receive_frame(reader.codec, frame);
        if (result == 0) {
            ++counts.framesDecoded;
            return true;
        }
        if (result == AVERROR_EOF || reader.draining) {
            reader.ended = true;
            break;
        }
        result = av_read_frame(format, reader.packet);
        if (result < 0) {
            reader.draining = true;
            avcodec_send_packet(reader.codec, nullptr);
            continue;
        }
        // An empty packet would end the decoding; a packet the codec rejects
        // is skipped. Either way the frame before it stays on.
        if (reader.packet->stream_index == reader.stream->index && reader.packet->size > 0) {
            ++counts.packetsRead;
            const std::int64_t number =
                reader.packet->dts != AV_NOPTS_VALUE ? reader.packet->dts : reader.packet->pts;
            if (avcodec_send_packet(reader.codec, reader.packet) == 0 && number != AV_NOPTS_VALUE)
                reader.pendingNumbers.insert(
                    std::upper_bound(reader.pendingNumbers.begin(), reader.pendingNumbers.end(), number),
                    number);
        }
        av_packet_unref(reader.packet);
    }
    return false;
}

// Goes back to the key frame at or before position. A stream whose frames
// are reordered starts again from its beginning instead: AVI keeps only the
// decoding order, and the frames after a key frame of an open group can
// depend on frames before it, so their numbers are known only from the start.
void restart(AviFrameReader& reader, std::int64_t position) {
    AVFormatContext* format = reader.stream->file->format;
    ++counts.seeks;
    if (reader.codec->has_b_frames > 0)
        position = reader.stream->start;
    if (av_seek_frame(format, reader.stream->index, position, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(reader.codec);
    av_frame_unref(reader.shown);
    av_frame_unref(reader.ahead);
    reader.shownNumber = -1;
    reader.aheadNumber = -1;
    reader.lastNumber = -1;
    reader.pendingNumbers.clear();
    reader.draining = false;
    reader.ended = false;
    reader.converted = false;
}

// Makes shown the last frame whose number is at most position (the first
// frame when none is); false when the stream yields no frame at all.
bool advanceTo(AviFrameReader& reader, std::int64_t position) {
    if (reader.shownNumber > position)
        restart(reader, position);
    while (true) {
        if (reader.aheadNumber < 0) {
            if (!decodeNext(reader, reader.ahead))
                break;
            reader.aheadNumber = frameNumber(reader);
        }
        if (reader.shownNumber >= 0 && reader.aheadNumber > position)
            break;
        std::swap(reader.shown, reader.ahead);
        reader.shownNumber = reader.aheadNumber;
        reader.aheadNumber = -1;
        av_frame_unref(reader.ahead);
        reader.converted = false;
    }
    return reader.shownNumber >= 0;
}

// Converts shown into the reader's packed DIB: 32 bits, bottom-up. The fourth
// byte of each pixel is left as the converter writes it; drawing ignores it.
bool convertShown(AviFrameReader& reader) {
    const AVFrame* frame = reader.shown;
    if (frame->width <= 0 || frame->height <= 0)
        return false;
    reader.scaler = sws_getCachedContext(
        reader.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!reader.scaler)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(frame->width) * 4;
    const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(frame->height);
    reader.dib.resize(sizeof(BITMAPINFOHEADER) + imageBytes);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = frame->width;
    header.biHeight = frame->height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = static_cast<DWORD>(imageBytes);
    std::memcpy(reader.dib.data(), &header, sizeof header);
    // Bottom-up: the first row in memory is the frame's last.
    std::uint8_t* pixels = reader.dib.data() + sizeof(BITMAPINFOHEADER);
    std::uint8_t* destination[4] = {pixels + imageBytes - rowBytes, nullptr, nullptr, nullptr};
    int strides[4] = {-static_cast<int>(rowBytes), 0, 0, 0};
    sws_scale(reader.scaler, frame->data, frame->linesize, 0, frame->height, destination, strides);
    reader.converted = true;
    return true;
}

void freeReader(AviFrameReader* reader) {
    sws_freeContext(reader->scaler);
    av_frame_free(&reader->shown);
    av_frame_free(&reader->ahead);
    av_packet_free(&reader->packet);
    avcodec_free_context(&reader->codec);
    delete reader;
}

std::int64_t framesIn(const AVStream* stream) {
    if (stream->nb_frames > 0)
        return stream->nb_frames;
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        return stream->duration;
    const int entries = avformat_index_get_entries_count(stream);
    if (entries > 0) {
        const AVIndexEntry* last = avformat_index_get_entry(const_cast<AVStream*>(stream), entries - 1);
        return last->timestamp + 1;
    }
    return 0;
}

// FFmpeg needs no set-up of its own; its messages are kept off standard error,
// as the system's AVI library shows none.
void fileInit() {
    av_log_set_level(AV_LOG_QUIET);
}

HRESULT fileOpen(PAVIFILE* file, LPCSTR path, UINT mode) {
    *file = nullptr;
    HRESULT result = AVIERR_FILEOPEN;
    AVFormatContext* format = nullptr;
    // Only AVI files are opened, whatever their name.
    if (path && mode == OF_READ &&
        avformat_open_input(&format, path, av_find_input_format("avi"), nullptr) == 0) {
        if (avformat_find_stream_info(format, nullptr) >= 0) {
            *file = new AviFileObject{format, 1};
            result = AVIERR_OK;
        } else {
            avformat_close_input(&format);
            result = AVIERR_FILEREAD;
        }
    }
    traceEvent("AVIFileOpenA",
               "\"path\":" + jsonString(path ? path : "") + ",\"result\":" + std::to_string(result));
    return result;
}

HRESULT fileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index) {
    *stream = nullptr;
    if (!file)
        return AVIERR_NODATA;
    AVMediaType wanted = type == streamtypeVIDEO   ? AVMEDIA_TYPE_VIDEO
                         : type == streamtypeAUDIO ? AVMEDIA_TYPE_AUDIO
                                                   : AVMEDIA_TYPE_UNKNOWN;
    LONG seen = 0;
    for (unsigned i = 0; i < file->format->nb_streams; ++i) {
        const AVStream* candidate = file->format->streams[i];
        if (type != 0 && candidate->codecpar->codec_type != wanted)
            continue;
        if (seen++ != index)
            continue;
        auto* opened = new AviStreamObject;
        opened->file = file;
        opened->index = static_cast<int>(i);
        opened->start =
            candidate->start_time == AV_NOPTS_VALUE ? 0 : static_cast<LONG>(candidate->start_time);
        opened->length = static_cast<LONG>(framesIn(candidate));
        opened->width = candidate->codecpar->width;
        opened->height = candidate->codecpar->height;
        opened->handler = candidate->codecpar->codec_tag;
        opened->scale = static_cast<DWORD>(std::max(candidate->time_base.num, 1));
        opened->rate = static_cast<DWORD>(std::max(candidate->time_base.den, 1));
        ++file->references;
        *stream = opened;
        traceEvent("AVIFileGetStream",
                   "\"index\":" + std::to_string(index) + ",\"stream\":" + std::to_string(i));
        return AVIERR_OK;
    }
    return AVIERR_NODATA;
}

ULONG fileRelease(PAVIFILE file) {
    if (!file)
        return 0;
    const ULONG left = static_cast<ULONG>(file->references - 1);
    releaseFile(file);
    traceEvent("AVIFileRelease", "");
    return left;
}

HRESULT streamInfo(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
    if (!stream || !info || size < 0)
        return AVIERR_BADFORMAT;
    AVISTREAMINFOA filled{};
    const AVStream* source = stream->file->format->streams[stream->index];
    filled.fccType = source->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? streamtypeVIDEO : streamtypeAUDIO;
    filled.fccHandler = stream->handler;
    filled.dwScale = stream->scale;
    filled.dwRate = stream->rate;
    filled.dwStart = static_cast<DWORD>(stream->start);
    filled.dwLength = static_cast<DWORD>(stream->length);
    filled.dwQuality = 0xFFFFFFFFu;
    filled.rcFrame = {0, 0, stream->width, stream->height};
    std::memcpy(info, &filled, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof filled));
    return AVIERR_OK;
}

LONG streamStart(PAVISTREAM stream) {
    return stream ? stream->start : -1;
}
LONG streamLength(PAVISTREAM stream) {
    return stream ? stream->length : -1;
}

ULONG streamRelease(PAVISTREAM stream) {
    if (!stream)
        return 0;
    const ULONG left = static_cast<ULONG>(stream->references - 1);
    if (--stream->references == 0) {
        releaseFile(stream->file);
        delete stream;
    }
    traceEvent("AVIStreamRelease", "");
    return left;
}

PGETFRAME getFrameOpen(PAVISTREAM stream) {
    if (!stream)
        return nullptr;
    AVFormatContext* format = stream->file->format;
    const AVStream* source = format->streams[stream->index];
    const AVCodec* decoder = avcodec_find_decoder(source->codecpar->codec_id);
    auto* reader = new AviFrameReader;
    reader->stream = stream;
    bool ready = decoder != nullptr;
    if (ready) {
        reader->codec = avcodec_alloc_context3(decoder);
        reader->packet = av_packet_alloc();
        reader->shown = av_frame_alloc();
        reader->ahead = av_frame_alloc();
        ready = reader->codec && reader->packet && reader->shown && reader->ahead &&
                avcodec_parameters_to_context(reader->codec, source->codecpar) >= 0;
    }
    if (ready) {
        reader->codec->pkt_timebase = source->time_base;
        reader->codec->thread_count = 1;
        ready = avcodec_open2(reader->codec, decoder, nullptr) == 0;
    }
    traceEvent("AVIStreamGetFrameOpen", "\"codec\":" + jsonString(decoder ? decoder->name : "") +
                                            ",\"result\":" + (ready ? "1" : "0"));
    if (!ready) {
        freeReader(reader);
        return nullptr;
    }
    // Only this stream's packets are wanted; the others are skipped unread.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != stream->index)
            format->streams[i]->discard = AVDISCARD_ALL;
    ++stream->references;
    return reader;
}

LPVOID getFrame(PGETFRAME reader, LONG position) {
    if (!reader)
        return nullptr;
    const std::int64_t stamp = position;
    bool ready = advanceTo(*reader, stamp);
    if (ready && !reader->converted)
        ready = convertShown(*reader);
    traceEvent("AVIStreamGetFrame", "\"position\":" + std::to_string(position) +
                                        ",\"frame\":" + std::to_string(ready ? reader->shownNumber : -1));
    return ready ? reader->dib.data() : nullptr;
}

HRESULT getFrameClose(PGETFRAME reader) {
    if (!reader)
        return AVIERR_OK;
    streamRelease(reader->stream);
    freeReader(reader);
    traceEvent("AVIStreamGetFrameClose", "");
    return AVIERR_OK;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const platform::AviService vellumineAviService = {
    .init = fileInit,
    .fileOpen = fileOpen,
    .fileGetStream = fileGetStream,
    .fileRelease = fileRelease,
    .streamInfo = streamInfo,
    .streamStart = streamStart,
    .streamLength = streamLength,
    .streamRelease = streamRelease,
    .getFrameOpen = getFrameOpen,
    .getFrame = getFrame,
    .getFrameClose = getFrameClose,
    .counts = &counts,
};
