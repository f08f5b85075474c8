// Frame buffers written out for the tools: PNG pictures through libpng and
// videos through the video writer plugin (videowriter.cpp, on FFmpeg).
#include <png.h>

#include <cstdio>
#include <memory>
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
        png_set_compression_level(png, 1);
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
