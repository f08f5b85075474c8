// Frame comparison with pictures left behind on failure.
#include "frames.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <vector>

namespace {

// Compares two frames pixel by pixel and saves pictures when they differ. compareFrames checks the
// sizes, then counts the differing pixels and remembers the first; only a mismatch goes on to
// writePictures, which gets its folder from failureFolder and adds the result of differences if
// the sizes agree. The comparison reads through pixelAt, which steps rows by the stride and drops
// the top byte, so pixels that differ only there match. readPng stands apart and turns a PNG file
// back into pixels.
std::uint32_t pixelAt(const FrameView& frame, int x, int y) {
    return frame.pixels[static_cast<std::size_t>(y) * frame.stride + x] & 0xFFFFFF;
}

// The running test's folder: suite.name, with a number after it for the
// second and later failing comparisons of the same test.
std::filesystem::path failureFolder(const std::string& outputRoot) {
    // Kept for the life of the process, so the numbers run on across calls: the first failure of a
    // test gets the plain name, the second the name with "-2".
    static std::map<std::string, int> failures;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    // Parameterised tests have slashes in their names, which would otherwise make nested folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    const int number = ++failures[name];
    if (number > 1)
        name += "-" + std::to_string(number);
    return std::filesystem::path(outputRoot) / name;
}

// Matching pixels dimmed to a quarter, differing ones magenta.
std::vector<std::uint32_t> differences(const FrameView& actual, const FrameView& expected) {
    // Both frames must have the same size, since expected is read at actual's coordinates. The
    // result has no padding, so its stride is its width.
    std::vector<std::uint32_t> diff(static_cast<std::size_t>(actual.width) * actual.height);
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const std::uint32_t got = pixelAt(actual, x, y);
            // The shift pushes the low two bits of each channel into the next one and the mask
            // removes them: 0xFF8040 becomes 0x3FE010, then 0x3F2010.
            diff[static_cast<std::size_t>(y) * actual.width + x] =
                got == pixelAt(expected, x, y) ? (got >> 2) & 0x3F3F3F : 0xFF00FF;
        }
    return diff;
}

std::string writePictures(const FrameView& actual, const FrameView& expected, const std::string& outputRoot) {
    const std::filesystem::path folder = failureFolder(outputRoot);
    std::error_code error;
    // Clears what an earlier run left, or an old diff.png would stay beside new pictures whose
    // sizes differ. Errors here are not looked at; the message depends on whether the pictures
    // could be written.
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    bool written = writePng((folder / "actual.png").string(), actual) &&
                   writePng((folder / "expected.png").string(), expected);
    if (actual.width == expected.width && actual.height == expected.height) {
        const std::vector<std::uint32_t> diff = differences(actual, expected);
        written = written && writePng((folder / "diff.png").string(),
                                      {diff.data(), actual.width, actual.height, actual.width});
    }
    return written ? "; pictures in " + folder.string()
                   : "; the pictures could not be written to " + folder.string();
}

}  // namespace

std::string compareFrames(const FrameView& actual, const FrameView& expected, const std::string& outputRoot) {
    // This has to come before the loops, which read both frames at actual's coordinates.
    if (actual.width != expected.width || actual.height != expected.height) {
        return "frame is " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
               writePictures(actual, expected, outputRoot);
    }
    long differing = 0;
    std::string first;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            const std::uint32_t got = pixelAt(actual, x, y);
            const std::uint32_t want = pixelAt(expected, x, y);
            if (got == want)
                continue;
            // The count is tested before it goes up, so the text is made once, for the topmost
            // differing row and its leftmost differing pixel.
            if (differing++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "first at (%d, %d): 0x%06x, expected 0x%06x", x, y, got,
                              want);
                first = text;
            }
        }
    }
    if (!differing)
        return {};
    return std::to_string(differing) + " pixels differ, " + first +
           writePictures(actual, expected, outputRoot);
}

PngPixels readPng(const std::string& path) {
    PngPixels result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return result;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns nonzero. The
    // block is skipped and control goes on to the cleanup below, which runs on success and failure
    // alike.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        // The identity transform leaves the pixels as the file stores them, so grey, palette,
        // alpha and 16-bit files are turned down here and come back with width 0.
        if (png_get_bit_depth(png, info) == 8 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB) {
            const int width = static_cast<int>(png_get_image_width(png, info));
            const int height = static_cast<int>(png_get_image_height(png, info));
            png_bytepp rows = png_get_rows(png, info);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    result.pixels.push_back(static_cast<std::uint32_t>(rows[y][3 * x]) << 16 |
                                            static_cast<std::uint32_t>(rows[y][3 * x + 1]) << 8 |
                                            rows[y][3 * x + 2]);
            // Set only after the pixels are in, so a width other than 0 means a complete picture.
            result.width = width;
            result.height = height;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return result;
}
