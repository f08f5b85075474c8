// The software GDI on tiny bitmaps: exact pixels after fills, copies and
// stretches, clipping at each edge, Windows' stretch mapping, mirroring, the
// two stretch modes, DIB orientation and colour tables, and object lifetimes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "leaks.h"
#include "platform/linux/gdi/pixels.h"
#include "platform/linux/host/host.h"

namespace {

// A memory context with its own bitmap, released at the end of the test.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // The object SelectObject displaced when the bitmap went in; the destructor needs it to take
    // the bitmap out again.
    HGDIOBJ previous = nullptr;
    int width, height;

    Canvas(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        previous = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // The bitmap leaves the context before it is deleted. A bitmap deleted while still
        // selected stays alive until its context lets go of it, which would upset tests that count
        // objects or reuse memory.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Fetches the view afresh on each call and steps by stride, not width, so it reads the bitmap
    // as the last drawing left it. Coordinates must lie inside the bitmap, as nothing checks them.
    std::uint32_t at(int x, int y) const {
        const FrameView view = memoryDcPixels(dc);
        return view.pixels[y * view.stride + x];
    }
    // Writes past the GDI, so the bitmap is told it changed, as drawing does.
    void set(int x, int y, std::uint32_t pixel) {
        const FrameView view = memoryDcPixels(dc);
        const_cast<std::uint32_t*>(view.pixels)[y * view.stride + x] = pixel;
        // Without a new version, an identical copy made after this write could be taken for one
        // that has nothing left to do, and be skipped.
        platform::dcSurface(platform::liveDc(dc))->version = platform::newSurfaceVersion();
    }
    // Every pixel gets a distinct value: 0x0100 * (y + 1) + x + 1.
    void pattern() {
        // The low byte holds the column plus one and the next byte the row plus one, so (2, 1)
        // becomes 0x203. No value is 0, which keeps pattern pixels apart from the black of an
        // untouched bitmap. The bytes stay separate up to 255 columns.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                set(x, y, 0x100u * (y + 1) + x + 1);
    }
    std::vector<std::uint32_t> row(int y) const {
        std::vector<std::uint32_t> pixels;
        for (int x = 0; x < width; ++x)
            pixels.push_back(at(x, y));
        return pixels;
    }
};

// The value pattern() stores at a place, worked out without a canvas. Tests use it for expected
// pixels after the canvas has been overwritten, so the two formulas must stay the same.
std::uint32_t patternAt(int x, int y) {
    return 0x100u * (y + 1) + x + 1;
}

// Takes the rectangle by value so that callers can pass a braced list, and owns its brush for the
// length of one fill, leaving no object behind.
void fill(HDC dc, RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

TEST(Gdi, FillRectExcludesRightColumnAndBottomRow) {
    Canvas canvas(4, 4);
    // A COLORREF keeps red in its low byte, so this colour is 0x563412 as a number, while the
    // bitmap stores 0x123456. Three different channel values would show a swap.
    fill(canvas.dc, {1, 1, 3, 3}, RGB(0x12, 0x34, 0x56));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Left and top belong to the rectangle, right and bottom do not: 1 to 3 fills columns
            // and rows 1 and 2, four pixels of sixteen. The rest keep the 0 of a new bitmap.
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 3;
            EXPECT_EQ(canvas.at(x, y), inside ? 0x123456u : 0u) << x << "," << y;
        }
}

TEST(Gdi, FillRectWithEmptyOrInvertedRectangleFillsNothing) {
    Canvas canvas(4, 4);
    // In turn: no width, no height, right before left, bottom before top. The inverted ones must
    // not be turned round and filled.
    for (RECT r : {RECT{2, 0, 2, 4}, RECT{0, 3, 4, 3}, RECT{3, 0, 1, 4}, RECT{0, 3, 4, 1}}) {
        HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
        // Having nothing to fill still counts as success, so the result is non-zero.
        EXPECT_NE(FillRect(canvas.dc, &r, brush), 0);
        DeleteObject(brush);
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.at(x, y), 0u);
}

TEST(Gdi, FillRectIsClippedToBitmapAndClipRegion) {
    Canvas canvas(4, 4);
    // The rectangle reaches past the left, top and right edges, and its bottom of 1 leaves just
    // row 0 to paint.
    fill(canvas.dc, {-5, -5, 9, 1}, RGB(255, 0, 0));
    EXPECT_EQ(canvas.row(0), (std::vector<std::uint32_t>{0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000}));
    EXPECT_EQ(canvas.at(0, 1), 0u);

    const RECT clip{1, 0, 3, 4};
    HRGN region = CreateRectRgnIndirect(&clip);
    EXPECT_EQ(SelectClipRgn(canvas.dc, region), SIMPLEREGION);
    DeleteObject(region);  // the context keeps its own copy
    fill(canvas.dc, {0, 0, 4, 4}, RGB(0, 0, 255));
    // The fill covers the whole bitmap, but the clip of 1 to 3 lets through columns 1 and 2.
    EXPECT_EQ(canvas.row(2), (std::vector<std::uint32_t>{0, 0xFF, 0xFF, 0}));
    // A null region removes the clip, which the next fill shows by reaching columns 0 and 3 again.
    EXPECT_EQ(SelectClipRgn(canvas.dc, nullptr), SIMPLEREGION);
    fill(canvas.dc, {0, 3, 4, 4}, RGB(0, 255, 0));
    EXPECT_EQ(canvas.row(3), (std::vector<std::uint32_t>{0xFF00, 0xFF00, 0xFF00, 0xFF00}));
}

// BitBlt at every edge: the destination is clipped to its bitmap and clip
// region, the source to its bitmap; what falls outside stays untouched.
TEST(Gdi, BitBltClipsAtEachEdge) {
    // One copy and the clip set on its target. Source and target are both 5 x 4, so a clip of {0,
    // 0, 5, 4} takes nothing away.
    struct Case {
        const char* name;
        int x, y, width, height, sourceX, sourceY;
        RECT clip;
    };
    const Case cases[] = {
        {"inside", 1, 1, 2, 2, 0, 0, {0, 0, 5, 4}},
        {"past left", -2, 0, 5, 4, 0, 0, {0, 0, 5, 4}},
        {"past top", 0, -3, 5, 4, 0, 0, {0, 0, 5, 4}},
        {"past right", 3, 0, 5, 4, 0, 0, {0, 0, 5, 4}},
        {"past bottom", 0, 2, 5, 4, 0, 0, {0, 0, 5, 4}},
        {"source past left", 0, 0, 5, 4, -2, 0, {0, 0, 5, 4}},
        {"source past top", 0, 0, 5, 4, 0, -1, {0, 0, 5, 4}},
        {"source past right", 0, 0, 5, 4, 3, 0, {0, 0, 5, 4}},
        {"source past bottom", 0, 0, 5, 4, 0, 2, {0, 0, 5, 4}},
        {"clip region", 0, 0, 5, 4, 0, 0, {1, 1, 4, 3}},
        {"negative size", 4, 3, -3, -2, 4, 3, {0, 0, 5, 4}},
    };
    for (const Case& c : cases) {
        // Fresh canvases for each case, so a pixel drawn by an earlier case cannot pass for one
        // drawn now.
        Canvas source(5, 4), target(5, 4);
        source.pattern();
        HRGN region = CreateRectRgnIndirect(&c.clip);
        SelectClipRgn(target.dc, region);
        DeleteObject(region);
        ASSERT_TRUE(BitBlt(target.dc, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY, SRCCOPY));
        // The expected area is worked out apart from BitBlt. A negative size runs left or up from
        // the starting pixel, which is included: x = 4 with width -3 covers columns 2 to 4, so x0
        // becomes 2 and w becomes 3. The source start moves by the same amount, so the picture is
        // shifted but not mirrored.
        int x0 = c.x, y0 = c.y, w = c.width, h = c.height, sx0 = c.sourceX, sy0 = c.sourceY;
        if (w < 0)
            x0 += w + 1, sx0 += w + 1, w = -w;
        if (h < 0)
            y0 += h + 1, sy0 += h + 1, h = -h;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // The source pixel that belongs at this place. With "source past left", column 1
                // maps to source column -1 and must stay black, while column 2 maps to source
                // column 0.
                const int sx = x - x0 + sx0, sy = y - y0 + sy0;
                // A pixel counts as drawn when it lies inside the destination rectangle, the clip
                // region and the source bitmap at once.
                const bool drawn = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h && x >= c.clip.left &&
                                   x < c.clip.right && y >= c.clip.top && y < c.clip.bottom && sx >= 0 &&
                                   sx < 5 && sy >= 0 && sy < 4;
                EXPECT_EQ(target.at(x, y), drawn ? patternAt(sx, sy) : 0u)
                    << c.name << " at " << x << "," << y;
            }
    }
}

TEST(Gdi, BitBltWithinOneBitmapHandlesOverlap) {
    Canvas canvas(5, 5);
    canvas.pattern();
    // Moves the picture down and right. Copying from the top row down would read rows this same
    // copy had already overwritten.
    ASSERT_TRUE(BitBlt(canvas.dc, 1, 1, 4, 4, canvas.dc, 0, 0, SRCCOPY));
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(canvas.at(x, y), patternAt(x - 1, y - 1));
    // Moves it back up and left, where copying from the bottom up would be the wrong order. After
    // both moves the 4 x 4 corner must hold its starting values again.
    ASSERT_TRUE(BitBlt(canvas.dc, 0, 0, 4, 4, canvas.dc, 1, 1, SRCCOPY));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(canvas.at(x, y), patternAt(x, y));
}

// One row through StretchBlt in COLORONCOLOR: source pixel numbers (pattern
// column + 1, -1 where nothing was drawn) for each destination column.
std::vector<int> stretchRow(int sourceWidth, int x, int width, int sourceX, int stretchWidth, int targetWidth,
                            int mode = COLORONCOLOR) {
    Canvas source(sourceWidth, 1), target(targetWidth, 1);
    source.pattern();
    // White marks columns the stretch leaves alone. The pattern cannot produce it, as row 0 holds
    // 0x101, 0x102 and so on.
    fill(target.dc, {0, 0, targetWidth, 1}, RGB(0xFF, 0xFF, 0xFF));
    SetStretchBltMode(target.dc, mode);
    // A non-fatal check, since the function returns a value and so cannot use ASSERT_TRUE.
    EXPECT_TRUE(StretchBlt(target.dc, x, 0, width, 1, source.dc, sourceX, 0, stretchWidth, 1, SRCCOPY));
    std::vector<int> columns;
    for (int i = 0; i < targetWidth; ++i) {
        const std::uint32_t pixel = target.at(i, 0);
        // Row 0 of the pattern is 0x100 plus the column plus one, so the low byte is the pixel
        // number by itself.
        columns.push_back(pixel == 0xFFFFFF ? -1 : static_cast<int>(pixel & 0xFF));
    }
    return columns;
}

// The same copy again is skipped only while neither side has changed: each
// case changes something between two identical copies, and the second copy
// must show the source as it is then.
TEST(Gdi, ACopyRepeatedAfterAChangeDrawsTheSourceAsItIsNow) {
    // Each change goes through a different drawing path, because every one of them has to make the
    // bitmap count as changed.
    const struct {
        const char* change;
        std::function<void(Canvas& source, Canvas& target)> apply;
    } cases[] = {
        {"source filled", [](Canvas& source, Canvas&) { fill(source.dc, {1, 0, 3, 2}, RGB(9, 8, 7)); }},
        {"target filled", [](Canvas&, Canvas& target) { fill(target.dc, {0, 1, 4, 2}, RGB(1, 2, 3)); }},
        {"target copied over from elsewhere",
         [](Canvas&, Canvas& target) {
             // The helper canvas is gone before the second copy, so that copy can depend on
             // nothing but source and target.
             Canvas other(4, 3);
             fill(other.dc, {0, 0, 4, 3}, RGB(4, 5, 6));
             BitBlt(target.dc, 0, 0, 4, 3, other.dc, 0, 0, SRCCOPY);
         }},
        {"target copied within itself",
         [](Canvas&, Canvas& target) { BitBlt(target.dc, 0, 1, 4, 2, target.dc, 0, 0, SRCCOPY); }},
        {"target stretched over", [](Canvas&, Canvas& target) {
             Canvas other(2, 2);
             fill(other.dc, {0, 0, 2, 2}, RGB(7, 7, 7));
             StretchBlt(target.dc, 0, 0, 4, 3, other.dc, 0, 0, 2, 2, SRCCOPY);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Canvas source(4, 3), target(4, 3);
        source.pattern();
        // Draws the source once, so that the copy after the change repeats these arguments
        // exactly.
        BitBlt(target.dc, 0, 0, 4, 3, source.dc, 0, 0, SRCCOPY);
        c.apply(source, target);
        // Same contexts, places and sizes as before. Comparing arguments alone would skip this
        // copy and leave the change in the target, or the old source picture when it was the
        // source that changed.
        BitBlt(target.dc, 0, 0, 4, 3, source.dc, 0, 0, SRCCOPY);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(target.row(y), source.row(y)) << "row " << y;
    }
}

// Each channel (s * a + d * (255 - a) + 127) / 255, written out per channel
// here; clipped to the destination, the source moving with it.
TEST(Gdi, AlphaBlendMixesEachChannelWithAConstantAlpha) {
    // Adding 127 before dividing by 255 rounds to the nearest value: s = 255, d = 0 and a = 128
    // give 32767 / 255, which is 128. The top byte of the result stays 0.
    const auto mix = [](std::uint32_t s, std::uint32_t d, unsigned a) {
        std::uint32_t out = 0;
        for (int shift : {0, 8, 16}) {
            const unsigned sc = s >> shift & 255, dc = d >> shift & 255;
            out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
        }
        return out;
    };
    // Both ends, their neighbours and the two values around the middle. At 0 the target must stay
    // as it was, and at 255 it must become the source exactly.
    for (unsigned alpha : {0u, 1u, 64u, 127u, 128u, 254u, 255u}) {
        SCOPED_TRACE(alpha);
        Canvas source(4, 3), target(5, 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                source.set(x, y, 0xFF8000u + 0x2F1735u * static_cast<std::uint32_t>(x + 4 * y) % 0x1000000u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                target.set(x, y, 0x10E0F0u ^ static_cast<std::uint32_t>(x * 0x030507 + y * 0x110000));
        // A snapshot of the target, needed because blending overwrites the values the expected
        // result is computed from.
        Canvas before(5, 4);
        BitBlt(before.dc, 0, 0, 5, 4, target.dc, 0, 0, SRCCOPY);
        // Rows 0 to 2 are open, so the last row of the three-row blend falls outside.
        const RECT clip{0, 0, 5, 3};
        HRGN region = CreateRectRgnIndirect(&clip);
        SelectClipRgn(target.dc, region);
        DeleteObject(region);
        // Three columns from source column 1 at target column 3, which only
        // two of them reach; row 3 is outside the clip.
        ASSERT_TRUE(AlphaBlend(target.dc, 3, 1, 3, 3, source.dc, 1, 0, 3, 3,
                               BLENDFUNCTION{AC_SRC_OVER, 0, static_cast<BYTE>(alpha), 0}));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                // Columns 3 and 4 on rows 1 and 2 remain. Target (3, 1) takes source (1, 0), hence
                // the x - 2 and y - 1 below.
                const bool blended = x >= 3 && y >= 1 && y < 3;
                // The top byte is left out of the comparison. Some source values carry into it:
                // 0xFF8000 + 0x2F1735 is 0x12E9735.
                const std::uint32_t was = before.at(x, y) & 0xFFFFFF;
                EXPECT_EQ(target.at(x, y) & 0xFFFFFF, blended ? mix(source.at(x - 2, y - 1), was, alpha) : was)
                    << x << "," << y;
            }
    }
    Canvas a(4, 4), b(4, 4);
    const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    EXPECT_FALSE(AlphaBlend(a.dc, 0, 0, 4, 4, b.dc, 0, 0, 2, 2, half));  // stretched
    EXPECT_FALSE(AlphaBlend(a.dc, 0, 0, 4, 4, b.dc, 1, 0, 4, 4, half));  // past the source
    EXPECT_FALSE(AlphaBlend(a.dc, 0, 0, 4, 4, a.dc, 0, 0, 4, 4, half));  // onto itself
    // The last field set to 1 asks for alpha in each pixel, which is refused; a constant alpha
    // over the whole picture is the form accepted above.
    EXPECT_FALSE(AlphaBlend(a.dc, 0, 0, 4, 4, b.dc, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 1}));
}

TEST(Gdi, NearestStretchUsesWindowsMapping) {
    using V = std::vector<int>;
    // Growing: the source pixel under each destination centre, ties low.
    EXPECT_EQ(stretchRow(4, 0, 8, 0, 4, 8), (V{1, 1, 2, 2, 3, 3, 4, 4}));
    // The target centres fall at 0.33, 1.0 and 1.67 in source pixels. The middle one lies on the
    // border between the two and takes the lower, so the first pixel appears twice.
    EXPECT_EQ(stretchRow(2, 0, 3, 0, 2, 3), (V{1, 1, 2}));
    EXPECT_EQ(stretchRow(3, 0, 5, 0, 3, 5), (V{1, 1, 2, 3, 3}));
    // Shrinking: the first source pixel whose centre lies in the destination one.
    EXPECT_EQ(stretchRow(4, 0, 2, 0, 4, 2), (V{1, 3}));
    // The target pixels cover 0 to 1.5 and 1.5 to 3. The source centre at 1.5 sits on the border
    // and counts for the lower one, so the second target pixel starts with the centre at 2.5,
    // which is pixel 3.
    EXPECT_EQ(stretchRow(3, 0, 2, 0, 3, 2), (V{1, 3}));
    EXPECT_EQ(stretchRow(5, 0, 3, 0, 5, 3), (V{1, 3, 4}));
}

TEST(Gdi, NegativeSizesMirror) {
    using V = std::vector<int>;
    // A negative width starts at x and runs left with x included, so 3 and -4 cover columns 3 down
    // to 0.
    EXPECT_EQ(stretchRow(4, 3, -4, 0, 4, 4), (V{4, 3, 2, 1}));
    EXPECT_EQ(stretchRow(4, 0, 4, 3, -4, 4), (V{4, 3, 2, 1}));
    // Mirroring both sides cancels out, and the row comes through in its usual order.
    EXPECT_EQ(stretchRow(4, 3, -4, 3, -4, 4), (V{1, 2, 3, 4}));
    // Mirroring combined with enlargement: the doubled row 1, 1, 2, 2 read backwards.
    EXPECT_EQ(stretchRow(2, 3, -4, 0, 2, 4), (V{2, 2, 1, 1}));
}

TEST(Gdi, StretchClipsDestinationAndSource) {
    using V = std::vector<int>;
    // Clipping does not move the mapping: the visible part is what the whole would show.
    EXPECT_EQ(stretchRow(4, -4, 8, 0, 4, 4), (V{3, 3, 4, 4}));
    // Eight columns placed at column 2 of a four-wide target: two fit, and they show the first two
    // of 1, 1, 2, 2, 3, 3, 4, 4.
    EXPECT_EQ(stretchRow(4, 2, 8, 0, 4, 4), (V{-1, -1, 1, 1}));
    // A source rectangle reaching past the source draws only what it covers.
    EXPECT_EQ(stretchRow(4, 0, 4, 2, 4, 4), (V{3, 4, -1, -1}));
    // The source span runs from -2 to 2 at two target columns a pixel, so the first four columns
    // have no source and stay white.
    EXPECT_EQ(stretchRow(4, 0, 8, -2, 4, 8), (V{-1, -1, -1, -1, 1, 1, 2, 2}));
}

TEST(Gdi, ZeroSizeStretchSucceedsAndDrawsNothing) {
    using V = std::vector<int>;
    // With no width the call still returns true, checked inside stretchRow, and all four columns
    // keep their white.
    EXPECT_EQ(stretchRow(4, 0, 0, 0, 4, 4), (V{-1, -1, -1, -1}));
    Canvas source(2, 2), target(2, 2);
    EXPECT_TRUE(StretchBlt(target.dc, 0, 0, 2, 0, source.dc, 0, 0, 2, 2, SRCCOPY));
}

TEST(Gdi, HalftoneAveragesTheSourceArea) {
    // A 4 x 4 checkerboard halves to flat mid-grey: every 2 x 2 block averages.
    Canvas board(4, 4), half(2, 2);
    // Black where x + y is even, so that any 2 x 2 block holds two pixels of each colour. Their
    // mean of 127.5 rounds up to 0x80.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            board.set(x, y, (x + y) % 2 ? 0xFFFFFFu : 0u);
    SetStretchBltMode(half.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(half.dc, 0, 0, 2, 2, board.dc, 0, 0, 4, 4, SRCCOPY));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(half.at(x, y), 0x808080u);

    // Nearest on the same board aliases to one of the colours.
    SetStretchBltMode(half.dc, COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(half.dc, 0, 0, 2, 2, board.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_TRUE(half.at(0, 0) == 0u || half.at(0, 0) == 0xFFFFFFu);

    // Three to two: each destination pixel takes two thirds and one third.
    Canvas line(3, 1), two(2, 1);
    // Target pixel 0 covers source pixel 0 whole and half of the white one, which makes white a
    // third of its area: 255 / 3 is 85, or 0x55. Pixel 1 is the same from the other side.
    line.set(0, 0, 0);
    line.set(1, 0, 0xFFFFFF);
    line.set(2, 0, 0);
    SetStretchBltMode(two.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(two.dc, 0, 0, 2, 1, line.dc, 0, 0, 3, 1, SRCCOPY));
    EXPECT_EQ(two.row(0), (std::vector<std::uint32_t>{0x555555, 0x555555}));

    // Mirrored halftone keeps each channel in its place.
    Canvas ramp(4, 1), mirrored(2, 1);
    // Red climbs 0, 0x40, 0x80, 0xC0 while the other channels stay 0. The pair averages are 0x20
    // and 0xA0, swapped by the mirroring; a channel slip would show up as blue or green.
    for (int x = 0; x < 4; ++x)
        ramp.set(x, 0, static_cast<std::uint32_t>(x * 0x40) << 16);
    SetStretchBltMode(mirrored.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(mirrored.dc, 1, 0, -2, 1, ramp.dc, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(mirrored.row(0), (std::vector<std::uint32_t>{0xA00000, 0x200000}));
}

// Area weights of one axis, from m source pixels to n destination pixels:
// destination i covers [i * m / n, (i + 1) * m / n) and each source pixel gets
// its overlap in 4096ths, rounded down, the last one taking what is left.
std::vector<std::vector<std::pair<int, int>>> areaWeights(int m, int n) {
    std::vector<std::vector<std::pair<int, int>>> weights(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Positions are scaled by n to stay in whole numbers: target pixel i spans i * m to (i +
        // 1) * m, and source pixel j spans j * n to (j + 1) * n. The products are formed in 64
        // bits.
        const long long low = 1ll * i * m, high = 1ll * (i + 1) * m;
        std::vector<std::pair<int, long long>> overlaps;
        long long total = 0;
        for (int j = 0; j < m; ++j) {
            // The length the two spans share; zero or less means they do not meet. For m = 3 and n
            // = 2, target pixel 0 gets overlaps of 2 and 1, for a total of 3.
            const long long overlap = std::min(high, 1ll * (j + 1) * n) - std::max(low, 1ll * j * n);
            if (overlap > 0) {
                overlaps.push_back({j, overlap});
                total += overlap;
            }
        }
        int given = 0;
        for (std::size_t k = 0; k < overlaps.size(); ++k) {
            // Overlaps of 2 and 1 become 2730 and then 4096 - 2730 = 1366. Because the last takes
            // the remainder, the weights add up to exactly 4096 and a flat colour keeps its value.
            const int weight =
                k + 1 == overlaps.size() ? 4096 - given : static_cast<int>(overlaps[k].second * 4096 / total);
            given += weight;
            weights[i].push_back({overlaps[k].first, weight});
        }
    }
    return weights;
}

// Halftone of a whole picture worked out pixel by pixel: each channel summed
// along the row to 8.8 fixed point, rounded, then down the column.
std::vector<std::uint32_t> halftoneReference(const Canvas& source, int width, int height) {
    // The two axes are independent, so one table for columns and one for rows serve the whole
    // picture.
    const auto columns = areaWeights(source.width, width), rows = areaWeights(source.height, height);
    const FrameView in = memoryDcPixels(source.dc);
    std::vector<std::uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            for (int shift : {16, 8, 0}) {
                std::uint64_t total = 0;
                for (const auto& [row, rowWeight] : rows[y]) {
                    std::uint32_t line = 0;
                    for (const auto& [column, columnWeight] : columns[x])
                        line += ((in.pixels[row * in.stride + column] >> shift) & 0xFF) * columnWeight;
                    // A line sum reaches at most 255 * 4096, and shifting it by 4 leaves 65280,
                    // which is 255 in 8.8 form. This rounding between the two passes is part of
                    // the expected result: summing both axes at once could differ in the last bit.
                    total += ((line + 8) >> 4) * static_cast<std::uint64_t>(rowWeight);
                }
                // The row weights add another 12 bits to the 8 fraction bits, hence the shift by
                // 20 with half of 2^20 added first. Half black and half white totals 133693440;
                // with 524288 added it is 2^27, which gives 128.
                pixel |= std::min<std::uint32_t>(255, static_cast<std::uint32_t>((total + (1 << 19)) >> 20))
                         << shift;
            }
            out.push_back(pixel);
        }
    return out;
}

// Copies width pixels from each row and leaves out whatever stride adds behind them, so two
// pictures can be compared as plain vectors.
std::vector<std::uint32_t> canvasPixels(const Canvas& canvas) {
    const FrameView view = memoryDcPixels(canvas.dc);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < view.height; ++y)
        pixels.insert(pixels.end(), view.pixels + y * view.stride,
                      view.pixels + y * view.stride + view.width);
    return pixels;
}

// A repeatable generator: the same seed and size give the same picture. The seed is a copy and
// wraps modulo 2^32. Shifting by 8 drops the low bits, the least random ones in this kind of
// generator, and leaves the top byte 0.
void noise(Canvas& canvas, std::uint32_t seed) {
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            canvas.set(x, y, seed >> 8);
        }
}

// Awkward sizes: prime sides, ratios just past 1 and 2, extreme reductions
// with wide spans, enlargement, single pixels; large ones are split into
// bands of rows on threads, and the result must not depend on how many.
TEST(Gdi, HalftoneMatchesTheAreaReferenceWhateverTheThreads) {
    const struct {
        int sourceWidth, sourceHeight, width, height;
    } cases[] = {
        {1499, 1201, 433, 347}, {1201, 997, 1200, 996}, {1031, 1033, 517, 515}, {4099, 3, 7, 1},
        {3, 1000, 1, 999},      {37, 23, 101, 67},      {1, 1, 5, 5},           {8, 8, 3, 3},
        {2003, 1301, 1999, 1},  {613, 1627, 29, 1620},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sourceWidth << "x" << c.sourceHeight << " to " << c.width << "x" << c.height);
        Canvas source(c.sourceWidth, c.sourceHeight);
        // The seed comes from the size, so cases get different pictures and a failing one can be
        // repeated.
        noise(source, static_cast<std::uint32_t>(c.sourceWidth * 31 + c.sourceHeight));
        // Worked out once per case on the calling thread, without StretchBlt, so it does not
        // depend on the thread setting.
        const std::vector<std::uint32_t> expected = halftoneReference(source, c.width, c.height);
        for (int threads : {1, 3, 16}) {
            platform::setPixelThreads(threads);
            // A new target for each thread count, so that no pixel from the previous run can cover
            // for one this run missed.
            Canvas target(c.width, c.height);
            SetStretchBltMode(target.dc, HALFTONE);
            ASSERT_TRUE(StretchBlt(target.dc, 0, 0, c.width, c.height, source.dc, 0, 0, c.sourceWidth,
                                   c.sourceHeight, SRCCOPY));
            // Compared as one truth value, because EXPECT_EQ would try to print the vectors, and
            // the largest case has over a million pixels.
            EXPECT_TRUE(canvasPixels(target) == expected) << threads << " threads";
        }
        // The setting reaches beyond this test, so it goes back to 0 for the tests that follow.
        platform::setPixelThreads(0);
    }
}

// Mirrored and clipped halftone copies on several threads give what one
// thread gives, and a mirrored destination is the plain result reversed.
TEST(Gdi, MirroredAndClippedHalftoneIsTheSameOnAnyThreads) {
    Canvas source(1301, 977);
    noise(source, 7);
    // The unmirrored, unclipped result, against which the mirrored cases are checked after
    // reversing the index.
    const std::vector<std::uint32_t> plain = halftoneReference(source, 411, 390);
    const struct {
        int x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight;
    } cases[] = {
        {410, 0, -411, 390, 0, 0, 1301, 977},  {0, 389, 411, -390, 0, 0, 1301, 977},
        {-37, -11, 411, 390, 0, 0, 1301, 977}, {410, 389, -411, -390, 1300, 976, -1301, -977},
        {5, 3, 411, 390, -50, 20, 1301, 977},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.x << "," << c.y << " " << c.width << "x" << c.height << " from " << c.sourceX << ","
                     << c.sourceY << " " << c.sourceWidth << "x" << c.sourceHeight);
        std::vector<std::uint32_t> results[2];
        // Run 0 uses one thread and run 1 asks for sixteen, with a fresh target each time. The
        // cases with an offset or a shifted source are checked by this comparison alone.
        for (int run = 0; run < 2; ++run) {
            platform::setPixelThreads(run == 0 ? 1 : 16);
            Canvas target(411, 390);
            SetStretchBltMode(target.dc, HALFTONE);
            ASSERT_TRUE(StretchBlt(target.dc, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY,
                                   c.sourceWidth, c.sourceHeight, SRCCOPY));
            results[run] = canvasPixels(target);
        }
        platform::setPixelThreads(0);
        EXPECT_TRUE(results[0] == results[1]);
        // Applies when just the target is mirrored across. With the source mirrored too the flips
        // cancel, so that case is left out. Starting at 410, the target is fully covered and
        // column x shows plain column 410 - x.
        if (c.width < 0 && c.sourceWidth > 0) {
            for (int y = 0; y < 390; ++y)
                for (int x = 0; x < 411; ++x)
                    ASSERT_EQ(results[0][y * 411 + x], plain[y * 411 + 410 - x]) << x << "," << y;
        }
        // The same check for an upside-down target: row y shows plain row 389 - y.
        if (c.height < 0 && c.sourceHeight > 0) {
            for (int y = 0; y < 390; ++y)
                for (int x = 0; x < 411; ++x)
                    ASSERT_EQ(results[0][y * 411 + x], plain[(389 - y) * 411 + x]) << x << "," << y;
        }
    }
}

// A bitmap's memory is reused once it is given back, so a new bitmap of the
// same size gets the old pixels' memory: it must still be black wherever the
// first drawing on it did not reach, and exactly what a drawing wrote where
// it covered it whole.
TEST(Gdi, ANewBitmapIsBlackWhereverItsFirstDrawingDoesNotReach) {
    constexpr int width = 640, height = 480;  // large enough for its memory to be kept
    constexpr int sourceWidth = 1000, sourceHeight = 700;
    Canvas source(sourceWidth, sourceHeight);
    noise(source, 11);
    // The third to sixth arguments place the target; the source is used whole, so moving or
    // enlarging the target changes both the scale and what gets clipped.
    const auto halftone = [&](HDC dc, int x, int y, int w, int h) {
        SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, x, y, w, h, source.dc, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    };
    const struct {
        const char* name;
        std::function<void(HDC)> draw;
        RECT drawn;  // where the drawing lands; black elsewhere
    } cases[] = {
        {"fill of a part", [](HDC dc) { fill(dc, {10, 20, 300, 200}, RGB(255, 255, 255)); }, {10, 20, 300, 200}},
        {"fill of the whole", [](HDC dc) { fill(dc, {-5, -5, 700, 500}, RGB(255, 255, 255)); },
         {0, 0, width, height}},
        {"halftone onto a part", [&](HDC dc) { halftone(dc, 1, 0, width - 1, height); }, {1, 0, width, height}},
        {"halftone onto the whole", [&](HDC dc) { halftone(dc, 0, 0, width, height); }, {0, 0, width, height}},
        {"halftone past the edges", [&](HDC dc) { halftone(dc, -3, -2, width + 9, height + 4); },
         {0, 0, width, height}},
        {"clipped halftone",
         [&](HDC dc) {
             // Leaves out the last row, so a full-size halftone still fails to cover the bitmap
             // and that row has to be black.
             const RECT clip{0, 0, width, height - 1};
             HRGN region = CreateRectRgnIndirect(&clip);
             SelectClipRgn(dc, region);
             DeleteObject(region);
             halftone(dc, 0, 0, width, height);
         },
         {0, 0, width, height - 1}},
        {"nearest stretch onto the whole",
         [&](HDC dc) { StretchBlt(dc, 0, 0, width, height, source.dc, 0, 0, sourceWidth, sourceHeight, SRCCOPY); },
         {0, 0, width, height}},
        {"nearest stretch onto a part",
         [&](HDC dc) { StretchBlt(dc, 0, 2, width, height, source.dc, 0, 0, sourceWidth, sourceHeight, SRCCOPY); },
         {0, 2, width, height}},
        {"copy of a part", [&](HDC dc) { BitBlt(dc, 3, 0, width, height, source.dc, 0, 0, SRCCOPY); },
         {3, 0, width, height}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The memory of a bitmap painted white is given back first.
        {
            // White, so that leftover pixels stand out against the black expected later. The inner
            // scope ends before the new canvases are made, which gives the memory back in time to
            // be reused.
            Canvas old(width, height);
            fill(old.dc, {0, 0, width, height}, RGB(255, 255, 255));
        }
        // The canvas under test is created first, straight after the white one is released, and is
        // not touched before the case draws on it.
        Canvas drawn(width, height), reference(width, height);
        // The reference is painted black explicitly, so its drawing lands on known pixels and does
        // not rely on how a new bitmap starts out.
        fill(reference.dc, {0, 0, width, height}, RGB(0, 0, 0));
        c.draw(reference.dc);
        c.draw(drawn.dc);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= c.drawn.left && x < c.drawn.right && y >= c.drawn.top && y < c.drawn.bottom;
                if (!inside) {
                    // Checked against 0 as well as against the reference, so that the two canvases
                    // cannot agree on the same wrong background.
                    ASSERT_EQ(drawn.at(x, y), 0u) << x << "," << y;
                }
                ASSERT_EQ(drawn.at(x, y), reference.at(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(Gdi, BlackOnWhiteMergesByAndWhenShrinking) {
    Canvas source(2, 1), target(1, 1);
    source.set(0, 0, 0xF0F0F0);
    source.set(1, 0, 0x3C3C3C);
    // The mode a new context starts with, confirmed first because the stretch below relies on it.
    EXPECT_EQ(GetStretchBltMode(target.dc), BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 2, 1, SRCCOPY));
    // Two pixels shrink into one and are combined bit by bit: 0xF0 and 0x3C share 0x30.
    EXPECT_EQ(target.at(0, 0), 0x303030u);
    SetStretchBltMode(target.dc, WHITEONBLACK);
    ASSERT_TRUE(StretchBlt(target.dc, 0, 0, 1, 1, source.dc, 0, 0, 2, 1, SRCCOPY));
    // WHITEONBLACK combines them by OR instead: 0xF0 | 0x3C is 0xFC.
    EXPECT_EQ(target.at(0, 0), 0xFCFCFCu);
}

// A 3 x 2 8-bit DIB, bottom-up, rows padded to 4 bytes, 4 colours used.
struct Dib8 {
    // The colour table has to follow the header directly, since info() hands out the two together
    // as one BITMAPINFO.
    BITMAPINFOHEADER header{};
    RGBQUAD colours[256]{};
    // Each row is three indices and a padding byte. A reader that took rows as three bytes long
    // would pick up 0xEE, whose colour entry is still zero, and show black at the wrong place.
    BYTE bits[8] = {0, 1, 2, 0xEE, 3, 2, 1, 0xEE};  // bottom row first
    Dib8(LONG height = 2) {
        header.biSize = sizeof header;
        header.biWidth = 3;
        // A positive height means the bottom row is stored first; a negative one means the top row
        // is.
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 8;
        header.biCompression = BI_RGB;
        header.biClrUsed = 4;
        colours[0] = {0x00, 0x00, 0xFF, 0};  // blue, green, red: red
        colours[1] = {0x00, 0xFF, 0x00, 0};
        colours[2] = {0xFF, 0x00, 0x00, 0};
        // Three different values, so the order of the channels shows: blue 0x10, green 0x20 and
        // red 0x30 make the pixel 0x302010.
        colours[3] = {0x10, 0x20, 0x30, 0};
    }
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }
};

TEST(Gdi, CreateDIBitmapReadsBottomUpRowsThroughTheColourTable) {
    Dib8 dib;
    HDC screen = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &dib.header, CBM_INIT, dib.bits, dib.info(), DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(screen, bitmap);
    const FrameView view = memoryDcPixels(screen);
    ASSERT_EQ(view.width, 3);
    ASSERT_EQ(view.height, 2);
    EXPECT_EQ(view.pixels[0], 0x302010u);  // top row is the DIB's last
    EXPECT_EQ(view.pixels[1], 0x0000FFu);
    EXPECT_EQ(view.pixels[2], 0x00FF00u);
    // The second picture row comes from the first stored row, indices 0, 1 and 2: red, green and
    // blue.
    EXPECT_EQ(view.pixels[3], 0xFF0000u);
    EXPECT_EQ(view.pixels[4], 0x00FF00u);
    EXPECT_EQ(view.pixels[5], 0x0000FFu);
    SelectObject(screen, previous);
    DeleteObject(bitmap);

    // The same bytes with height -2: the first stored row is now the top one, so pixel 0 is index
    // 0, red.
    Dib8 topDown(-2);
    bitmap = CreateDIBitmap(screen, &topDown.header, CBM_INIT, topDown.bits, topDown.info(), DIB_RGB_COLORS);
    previous = SelectObject(screen, bitmap);
    EXPECT_EQ(memoryDcPixels(screen).pixels[0], 0xFF0000u);
    SelectObject(screen, previous);
    DeleteObject(bitmap);
    DeleteDC(screen);
}

// A DIB large enough to be read in bands on threads: every row, bottom-up,
// through the colour table, whatever the number of threads.
TEST(Gdi, LargeEightBitDibReadsTheSameOnAnyThreads) {
    // The stride is 1031 one-byte pixels rounded up to a multiple of 4.
    constexpr int width = 1031, height = 777, stride = 1032;
    // Header and table share one block of bytes. The colour count stays 0, which for 8 bits means
    // all 256 entries are present.
    std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 8;
    auto* colours = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
    // Blue equals the index, so no two entries are alike and a wrong index gives a wrong pixel.
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7), 0};
    std::vector<BYTE> bits(static_cast<std::size_t>(stride) * height);
    // Takes bits 24 to 31 of the product, which spreads the indices unevenly along the rows: i = 1
    // gives 0x9E. The padding bytes are filled too, so reading one as a pixel is likely to show.
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<BYTE>(i * 2654435761u >> 24);
    for (int threads : {1, 16}) {
        platform::setPixelThreads(threads);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBitmap(dc, header, CBM_INIT, bits.data(),
                                        reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
        ASSERT_NE(bitmap, nullptr);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        const FrameView view = memoryDcPixels(dc);
        // Mismatches are counted and checked once, which avoids 801,087 separate expectations and
        // a flood of messages on failure.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Picture row y is stored row height - 1 - y, because the height is positive; row
                // 0 comes from stored row 776.
                const RGBQUAD& c = colours[bits[static_cast<std::size_t>(height - 1 - y) * stride + x]];
                const std::uint32_t expected =
                    std::uint32_t{c.rgbRed} << 16 | std::uint32_t{c.rgbGreen} << 8 | c.rgbBlue;
                wrong += view.pixels[y * view.stride + x] != expected;
            }
        EXPECT_EQ(wrong, 0) << threads << " threads";
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    platform::setPixelThreads(0);
}

TEST(Gdi, CreateDIBitmapReads24BitRowsWithPadding) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 3;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 24;
    // Three pixels take 9 bytes and are padded to 12. The first stored pixel is blue 1, green 2,
    // red 3, so it reads as 0x030201 and lands at the start of the lower row.
    const BYTE bits[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    // At 24 bits there is no colour table, so the header by itself serves as the BITMAPINFO.
    HBITMAP bitmap = CreateDIBitmap(dc, &header, CBM_INIT, bits, reinterpret_cast<const BITMAPINFO*>(&header),
                                    DIB_RGB_COLORS);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const FrameView view = memoryDcPixels(dc);
    // The top row comes from the second stored row, bytes 10, 11 and 12. If the padding were not
    // skipped, that row would start three bytes early, on the zeros.
    EXPECT_EQ(view.pixels[0], 0x0C0B0Au);
    EXPECT_EQ(view.pixels[2], 0x121110u);
    EXPECT_EQ(view.pixels[3], 0x030201u);
    EXPECT_EQ(view.pixels[5], 0x090807u);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST(Gdi, CreateDIBitmapRejectsWhatItCannotRead) {
    Dib8 dib;
    // One field is changed in an otherwise readable DIB, so the refusal can come from nothing but
    // the compression. The zero width below is tested the same way.
    dib.header.biCompression = BI_RLE8;
    EXPECT_EQ(CreateDIBitmap(nullptr, &dib.header, CBM_INIT, dib.bits, dib.info(), DIB_RGB_COLORS), nullptr);
    Dib8 zero;
    zero.header.biWidth = 0;
    EXPECT_EQ(CreateDIBitmap(nullptr, &zero.header, CBM_INIT, zero.bits, zero.info(), DIB_RGB_COLORS),
              nullptr);
    EXPECT_EQ(CreateDIBitmap(nullptr, nullptr, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
}

TEST(Gdi, StretchDIBitsDrawsBottomUpDibUpright) {
    Dib8 dib;
    Canvas target(3, 2);
    // The result is the number of rows drawn, not a plain true or false.
    EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 3, 2, 0, 0, 3, 2, dib.bits, dib.info(), DIB_RGB_COLORS, SRCCOPY),
              2);
    EXPECT_EQ(target.row(0), (std::vector<std::uint32_t>{0x302010, 0x0000FF, 0x00FF00}));
    EXPECT_EQ(target.row(1), (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF}));
    // The source origin of a bottom-up DIB is its lower-left corner.
    Canvas one(1, 1);
    // Column 2 of row 0 counted from the bottom is index 2, blue. Counted from the top it would be
    // index 1, green.
    StretchDIBits(one.dc, 0, 0, 1, 1, 2, 0, 1, 1, dib.bits, dib.info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(one.at(0, 0), 0x0000FFu);
}

// A DIB drawn unscaled goes through a picture made for the call, at the same
// place in memory each time; a second DIB of other colours must still show.
TEST(Gdi, EachUnscaledDibIsDrawnAfresh) {
    Dib8 first, second;
    // Moves each channel along by one: red becomes blue, blue becomes green and green becomes red.
    // The indices are unchanged, so the two DIBs differ by colour table alone.
    for (auto& entry : second.colours)
        entry = RGBQUAD{entry.rgbRed, entry.rgbBlue, entry.rgbGreen, 0};
    Canvas target(3, 2), firstAlone(3, 2), secondAlone(3, 2);
    StretchDIBits(firstAlone.dc, 0, 0, 3, 2, 0, 0, 3, 2, first.bits, first.info(), DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(secondAlone.dc, 0, 0, 3, 2, 0, 0, 3, 2, second.bits, second.info(), DIB_RGB_COLORS, SRCCOPY);
    // Makes sure the two DIBs really look different; otherwise the final comparison would pass
    // even if the second drawing were skipped.
    ASSERT_NE(firstAlone.row(0), secondAlone.row(0));
    StretchDIBits(target.dc, 0, 0, 3, 2, 0, 0, 3, 2, first.bits, first.info(), DIB_RGB_COLORS, SRCCOPY);
    StretchDIBits(target.dc, 0, 0, 3, 2, 0, 0, 3, 2, second.bits, second.info(), DIB_RGB_COLORS, SRCCOPY);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(target.row(y), secondAlone.row(y)) << "row " << y;
}

TEST(Gdi, SelectObjectReturnsThePreviousObject) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP first = CreateCompatibleBitmap(dc, 2, 2), second = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ original = SelectObject(dc, first);
    // A new memory context already holds a bitmap, so there is something to put back before first
    // and second are deleted.
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(SelectObject(dc, second), first);
    EXPECT_EQ(SelectObject(dc, original), second);

    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ originalBrush = SelectObject(dc, brush);
    EXPECT_EQ(originalBrush, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(dc, originalBrush), brush);

    // A bitmap lives in one memory context at a time, never in a window's.
    HDC other = CreateCompatibleDC(nullptr);
    // With first selected in dc, the other context has to refuse it and return null. Putting the
    // starting bitmap back afterwards releases first for deletion.
    SelectObject(dc, first);
    EXPECT_EQ(SelectObject(other, first), nullptr);
    SelectObject(dc, original);
    DeleteDC(other);
    DeleteObject(brush);
    DeleteObject(first);
    DeleteObject(second);
    DeleteDC(dc);
}

TEST(Gdi, EveryObjectIsCountedUntilDeleted) {
    // Counts are compared with this starting point, since objects made elsewhere may still be
    // alive.
    const GdiObjectCounts before = gdiObjectCounts();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 8, 8);
    HBRUSH brush = CreateSolidBrush(0);
    const RECT r{0, 0, 4, 4};
    HRGN region = CreateRectRgnIndirect(&r);
    LOGPALETTE logical{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE palette = CreatePalette(&logical);
    GdiObjectCounts during = gdiObjectCounts();
    EXPECT_EQ(during.dcs, before.dcs + 1);
    EXPECT_EQ(during.bitmaps, before.bitmaps + 1);
    EXPECT_EQ(during.brushes, before.brushes + 1);
    EXPECT_EQ(during.regions, before.regions + 1);
    EXPECT_EQ(during.palettes, before.palettes + 1);

    // A selected bitmap that is deleted lives until its context lets it go.
    SelectObject(dc, bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    // DeleteObject succeeded, yet the count has not dropped: the context still holds the bitmap,
    // and DeleteDC below is what lets it go.
    EXPECT_EQ(gdiObjectCounts().bitmaps, before.bitmaps + 1);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(gdiObjectCounts().bitmaps, before.bitmaps);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(region));
    EXPECT_TRUE(DeleteObject(palette));
    // The handle is dead after the first deletion, so a second attempt reports failure.
    EXPECT_FALSE(DeleteObject(palette));
    // Deleting a stock object reports success but must leave the counts alone.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(gdiCountChangesSince(before), "");
}

TEST(Gdi, PalettesAreRealObjectsThatDrawingIgnores) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    // LOGPALETTE already contains one entry, so 235 more make room for the 236 announced below.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + 235 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 236;
    HPALETTE palette = CreatePalette(logical);
    ASSERT_NE(palette, nullptr);
    HPALETTE previous = SelectPalette(dc, palette, FALSE);
    EXPECT_EQ(previous, GetStockObject(DEFAULT_PALETTE));
    EXPECT_NE(RealizePalette(dc), GDI_ERROR);
    EXPECT_TRUE(UnrealizeObject(palette));
    // Selecting the default palette again hands back ours, which takes it out of the context
    // before it is deleted.
    EXPECT_EQ(SelectPalette(dc, previous, FALSE), palette);
    EXPECT_TRUE(DeleteObject(palette));
    // Any version other than 0x300 is not a palette description Windows knows; the rest of the
    // structure stays as it was accepted above.
    logical->palVersion = 0x200;
    EXPECT_EQ(CreatePalette(logical), nullptr);
    DeleteDC(dc);
}

TEST(Gdi, BadHandlesFailWithoutHarm) {
    // A readable address that is no GDI object. The functions have to recognise that and report
    // failure rather than use the memory behind it.
    int notAnObject = 0;
    HDC bogus = reinterpret_cast<HDC>(&notAnObject);
    const RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(bogus, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_FALSE(BitBlt(bogus, 0, 0, 1, 1, bogus, 0, 0, SRCCOPY));
    EXPECT_FALSE(DeleteDC(bogus));
    EXPECT_FALSE(DeleteObject(&notAnObject));
    EXPECT_EQ(SelectObject(bogus, GetStockObject(BLACK_BRUSH)), nullptr);
}

}  // namespace
