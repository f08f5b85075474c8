// Frame buffers written out for the tools: PNG pictures through libpng (one
// at a time, or many on worker threads) and videos through the video writer
// plugin (videowriter.cpp, on FFmpeg).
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

#include "platform/linux/host/host.h"
#include "platform/linux/host/videowriter.h"
#include "platform/linux/kernel/plugins.h"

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

namespace {

const platform::VideoWriterService* videoWriter() {
    static const platform::VideoWriterService* service = platform::pluginTable<platform::VideoWriterService>(
        "videowriter.so", "vellumineVideoWriterService", "writing videos");
    return service;
}

}  // namespace

FrameVideoWriter* openFrameVideo(const std::string& path, int width, int height, int framesPerSecond) {
    const platform::VideoWriterService* service = videoWriter();
    return service ? service->open(path, width, height, framesPerSecond) : nullptr;
}

// A writer comes only from the plugin.
bool writeFrameVideo(FrameVideoWriter* writer, const FrameView& frame) {
    return writer && videoWriter()->write(writer, frame);
}

bool closeFrameVideo(FrameVideoWriter* writer) {
    return writer && videoWriter()->close(writer);
}
