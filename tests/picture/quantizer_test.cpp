// The colour reduction used for CMYK pictures: CMYK to RGB, the colours
// median cut chooses, and the dithered mapping onto them.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "picture/quantizer.h"

namespace {
TEST(Quantizer, CmykBecomesRgbWithAdobeInversionOrWithout) {
    struct Case {
        std::uint8_t cmyk[4];
        bool inverted;
        std::uint8_t rgb[3];
    };
    const Case cases[] = {
        {{255, 128, 0, 255}, true, {255, 128, 0}},  // inverted: 255 is no ink
        {{255, 128, 0, 128}, true, {128, 64, 0}},
        {{0, 127, 255, 0}, false, {255, 128, 0}},  // plain: 0 is no ink
        {{0, 0, 0, 255}, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::uint8_t rgb[3];
        cmykToRgb(c.cmyk, rgb, 1, c.inverted);
        EXPECT_EQ(std::vector<int>(rgb, rgb + 3), std::vector<int>(c.rgb, c.rgb + 3))
            << int(c.cmyk[0]) << " " << int(c.cmyk[1]) << " " << int(c.cmyk[2]) << " " << int(c.cmyk[3]);
    }
}

// Rows of a picture with a few flat colours.
std::vector<std::uint8_t> stripes(const std::vector<std::tuple<int, int, int>>& colours, int width) {
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x) {
        const auto [r, g, b] = colours[x * colours.size() / width];
        row.insert(row.end(), {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
    }
    return row;
}

TEST(Quantizer, FewColoursAreKeptAndMappedWithoutDither) {
    // Cell centres (5, 6 and 5 bits), so that nothing is rounded.
    const std::vector<std::tuple<int, int, int>> colours = {
        {4, 2, 4}, {204, 102, 52}, {252, 254, 252}, {100, 150, 20}};
    const int width = 64;
    const std::vector<std::uint8_t> row = stripes(colours, width);
    auto histogram = std::make_unique<ColourHistogram>();
    clearHistogram(*histogram);
    for (int y = 0; y < 8; ++y)
        countColours(*histogram, row.data(), width);

    std::uint8_t red[236], green[236], blue[236];
    const int chosen = chooseColours(*histogram, 236, red, green, blue);
    ASSERT_EQ(chosen, 4);
    std::set<std::tuple<int, int, int>> map;  // order is the cut's, not ours
    for (int i = 0; i < chosen; ++i)
        map.insert({red[i], green[i], blue[i]});
    using ColourSet = std::set<std::tuple<int, int, int>>;
    EXPECT_EQ(map, ColourSet(colours.begin(), colours.end()));

    std::vector<DitherError> errors(ditherErrorCount(width));
    std::vector<std::uint8_t> indices(width);
    for (int y = 0; y < 4; ++y) {
        mapRowDithered(*histogram, red, green, blue, chosen, row.data(), indices.data(), width, errors.data(),
                       y % 2);
        for (int x = 0; x < width; ++x) {
            const int i = indices[x];
            EXPECT_EQ(std::make_tuple(int(red[i]), int(green[i]), int(blue[i])),
                      colours[x * colours.size() / width])
                << "row " << y << " pixel " << x;
        }
    }
}

TEST(Quantizer, DitheringKeepsTheMeanOfAColourBetweenTwoChosen) {
    // Black and white chosen; a flat mid grey then dithers to about half white.
    const int width = 200;
    auto histogram = std::make_unique<ColourHistogram>();
    clearHistogram(*histogram);
    const std::vector<std::uint8_t> extremes = stripes({{0, 0, 0}, {255, 255, 255}}, width);
    countColours(*histogram, extremes.data(), width);
    std::uint8_t red[2], green[2], blue[2];
    ASSERT_EQ(chooseColours(*histogram, 2, red, green, blue), 2);

    const std::vector<std::uint8_t> grey = stripes({{128, 128, 128}}, width);
    std::vector<DitherError> errors(ditherErrorCount(width));
    std::vector<std::uint8_t> indices(width);
    long sum = 0;
    for (int y = 0; y < 50; ++y) {
        mapRowDithered(*histogram, red, green, blue, 2, grey.data(), indices.data(), width, errors.data(),
                       y % 2);
        for (int x = 0; x < width; ++x)
            sum += red[indices[x]];
    }
    EXPECT_NEAR(double(sum) / (width * 50), 128.0, 4.0);
}

TEST(Quantizer, MoreDistinctColoursThanWantedGiveExactlyTheWantedCount) {
    const int width = 256;
    std::vector<std::uint8_t> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), {std::uint8_t(x), std::uint8_t(255 - x), std::uint8_t(x * 7)});
    auto histogram = std::make_unique<ColourHistogram>();
    clearHistogram(*histogram);
    countColours(*histogram, row.data(), width);
    std::uint8_t red[236], green[236], blue[236];
    EXPECT_EQ(chooseColours(*histogram, 100, red, green, blue), 100);
}
}  // namespace
