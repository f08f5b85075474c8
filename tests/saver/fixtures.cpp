// Fixtures for the screen saver tests.
#include "fixtures.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

Bytes makeFlatJpeg(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        row[x * 3] = red;
        row[x * 3 + 1] = green;
        row[x * 3 + 2] = blue;
    }
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return jpeg;
}

TestSlide flatSlide(int width, int height, std::uint32_t rgb, const char* in, double inSeconds,
                    const char* motion, double holdSeconds, const char* out, double outSeconds,
                    int placement) {
    TestSlide slide =
        pictureSlide(makeFlatJpeg(width, height, static_cast<std::uint8_t>(rgb >> 16),
                                  static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)),
                     in, motion, out);
    slide.record.inSeconds = inSeconds;
    slide.record.holdSeconds = holdSeconds;
    slide.record.outSeconds = outSeconds;
    slide.record.placement = placement;
    return slide;
}

bool nearColour(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (difference > tolerance || difference < -tolerance)
            return false;
    }
    return true;
}
