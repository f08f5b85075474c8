// In- and out-transitions at chosen fractions, checked on the whole frame: the
// slide's shown part in place and black everywhere else.
#include "harness.h"
#include "platform/linux/user/messagebox.h"
#include "playback/dissolve.h"
#include "playback/effects.h"

namespace {

constexpr int windowWidth = 300, windowHeight = 200;

struct Block {
    int left, top, right, bottom;  // slide pixels, exclusive
};

// The slide at its placement (centre) with the listed blocks shown.
Picture expectedFrame(int w, int h, const std::vector<Block>& shown) {
    Picture picture(windowWidth, windowHeight);
    const int x0 = (windowWidth - w) / 2, y0 = (windowHeight - h) / 2;
    for (const Block& b : shown)
        picture.paste(x0, y0, b.left, b.top, b.right, b.bottom);
    return picture;
}

// Rows (or columns) 0 to n except the listed ones, as blocks.
std::vector<Block> allRowsExcept(int w, int h, std::vector<int> missing) {
    std::vector<Block> blocks;
    int from = 0;
    missing.push_back(h);
    for (int row : missing) {
        if (row > from)
            blocks.push_back({0, from, w, row});
        from = row + 1;
    }
    return blocks;
}

std::vector<Block> allColumnsExcept(int w, int h, std::vector<int> missing) {
    std::vector<Block> blocks;
    int from = 0;
    missing.push_back(w);
    for (int column : missing) {
        if (column > from)
            blocks.push_back({from, 0, column, h});
        from = column + 1;
    }
    return blocks;
}

struct TransitionCase {
    const char* name;
    int w, h;
    int elapsedMs;  // of a 2000 ms phase, a multiple of 50
    std::vector<Block> shown;
};

using TransitionTest = PlaybackTest;

TEST_F(TransitionTest, InTransitionsAtFractions) {
    const std::vector<int> blindRows{20, 41, 62, 83, 104};
    std::vector<Block> halfBlinds;
    for (int top : {0, 10, 21, 31, 42, 52, 63, 73, 84, 94})
        halfBlinds.push_back({0, top, 60, top + 5});
    const TransitionCase cases[] = {
        {"None", 101, 61, 50, {{0, 0, 101, 61}}},
        {"Left Horizontal Wipe In", 101, 61, 1000, {{0, 0, 50, 61}}},
        {"Left Horizontal Wipe In", 101, 61, 2000, {{0, 0, 101, 61}}},
        {"Centre Horizontal Wipe In", 101, 61, 1000, {{25, 0, 75, 61}}},
        {"Centre Horizontal Wipe In", 101, 61, 500, {{38, 0, 63, 61}}},
        {"Right Horizontal Wipe In", 101, 61, 1000, {{51, 0, 101, 61}}},
        {"Top Vertical Wipe In", 101, 61, 1000, {{0, 0, 101, 30}}},
        {"Centre Vertical Wipe In", 101, 61, 1000, {{0, 15, 101, 45}}},
        {"Bottom Vertical Wipe In", 101, 61, 1000, {{0, 31, 101, 61}}},
        {"Bottom Vertical Wipe In", 101, 61, 50, {{0, 60, 101, 61}}},
        {"Horizontal Blind In", 60, 105, 2000, allRowsExcept(60, 105, blindRows)},
        {"Horizontal Blind In", 60, 105, 1000, halfBlinds},
        {"Vertical Blind In", 105, 60, 2000, allColumnsExcept(105, 60, blindRows)},
        {"Vertical Blind In", 100, 60, 50, {}},  // band width trunc(0.5) = 0: nothing yet
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.w << "x" << c.h << " at " << c.elapsedMs);
        openWindow(windowWidth, windowHeight, 1024, 768);
        auto slide = makeSlide(c.w, c.h, c.name, 2.0, "None", 1.0, "None", 1.0, 5);
        ASSERT_EQ(start(*slide), 1);
        runTo(1000 + static_cast<DWORD>(c.elapsedMs));
        EXPECT_EQ(compareWindow(window, expectedFrame(c.w, c.h, c.shown)), "");
        TearDown();
    }
}

TEST_F(TransitionTest, OutTransitionsAtFractions) {
    const std::vector<Block> blindRows{
        {0, 20, 60, 21}, {0, 41, 60, 42}, {0, 62, 60, 63}, {0, 83, 60, 84}, {0, 104, 60, 105}};
    std::vector<Block> blindColumns;
    for (int column : {20, 41, 62, 83, 104})
        blindColumns.push_back({column, 0, column + 1, 60});
    const TransitionCase cases[] = {
        {"None", 101, 61, 2000, {{0, 0, 101, 61}}},
        {"Left Horizontal Wipe Out", 101, 61, 1000, {{50, 0, 101, 61}}},
        {"Centre Horizontal Wipe Out", 101, 61, 1000, {{25, 0, 76, 61}}},
        {"Centre Horizontal Wipe Out", 101, 61, 2000, {}},
        {"Right Horizontal Wipe Out", 101, 61, 1000, {{0, 0, 51, 61}}},
        {"Top Vertical Wipe Out", 101, 61, 1000, {{0, 30, 101, 61}}},
        {"Centre Vertical Wipe Out", 101, 61, 1000, {{0, 15, 101, 46}}},
        {"Bottom Vertical Wipe Out", 101, 61, 1000, {{0, 0, 101, 31}}},
        {"Bottom Vertical Wipe Out", 101, 61, 2000, {}},
        {"Horizontal Blind Out", 60, 105, 2000, blindRows},
        {"Vertical Blind Out", 105, 60, 2000, blindColumns},
        {"Pixel Out", 101, 61, 2000, {}},
        {"Zoom Out", 101, 61, 2000, {}},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.w << "x" << c.h << " at " << c.elapsedMs);
        openWindow(windowWidth, windowHeight, 1024, 768);
        // The hold tick at 1050 draws the whole slide; the out phase follows.
        auto slide = makeSlide(c.w, c.h, "None", 0.0, "None", 0.05, c.name, 2.0, 5);
        ASSERT_EQ(start(*slide), 1);
        runTo(1050 + static_cast<DWORD>(c.elapsedMs));
        EXPECT_EQ(compareWindow(window, expectedFrame(c.w, c.h, c.shown)), "");
        TearDown();
    }
}

// The non-black bounding box of the window, as left, top, right, bottom.
Block shownBox(HWND window) {
    const FrameView frame = windowPixels(window);
    Block box{frame.width, frame.height, 0, 0};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if ((frame.pixels[y * frame.stride + x] & 0xFFFFFF) == 0)
                continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
        }
    }
    return box;
}

// Whether most of the box shows something: the window's default stretch mode
// ANDs the pixels it drops, so some come out black.
bool boxMostlyShown(HWND window, const Block& box) {
    long shown = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x)
            shown += windowPixel(window, x, y) != 0;
    }
    return shown * 10 > 9L * (box.right - box.left) * (box.bottom - box.top);
}

TEST_F(TransitionTest, ZoomInAtHalfShowsTheWholeSlideAtHalfSize) {
    openWindow(800, 600, 1024, 768);
    auto slide = makeSlide(640, 480, "Zoom In", 2.0, "None", 1.0, "None", 1.0, 5);
    ASSERT_EQ(start(*slide), 1);
    runTo(2000);  // f = 0.5
    const Block box = shownBox(window);
    EXPECT_EQ(box.left, 80 + 160);
    EXPECT_EQ(box.top, 60 + 120);
    EXPECT_EQ(box.right, 80 + 160 + 320);
    EXPECT_EQ(box.bottom, 60 + 120 + 240);
    EXPECT_TRUE(boxMostlyShown(window, box));
}

TEST_F(TransitionTest, ZoomOutAtAQuarterBlackensTheStrips) {
    openWindow(800, 600, 1024, 768);
    auto slide = makeSlide(640, 480, "None", 0.0, "None", 0.05, "Zoom Out", 2.0, 5);
    ASSERT_EQ(start(*slide), 1);
    runTo(1050 + 500);  // f = 0.25: 480 x 360 at X0 + 80, Y0 + 60
    const Block box = shownBox(window);
    EXPECT_EQ(box.left, 80 + 80);
    EXPECT_EQ(box.top, 60 + 60);
    EXPECT_EQ(box.right, 80 + 80 + 480);
    EXPECT_EQ(box.bottom, 60 + 60 + 360);
    EXPECT_TRUE(boxMostlyShown(window, box));
}

// The cells of dissolve entries [from, to) as window rectangles, by the rule
// of the dissolve: steps W / 100 by H / 100, cells one pixel larger.
Picture dissolveFrame(int w, int h, int from, int to, bool shownInside) {
    Picture picture(windowWidth, windowHeight);
    if (!shownInside)
        picture.paste(0, 0, 0, 0, w, h);
    const double xinc = w * 0.01, yinc = h * 0.01;
    for (int e = from; e < to; ++e) {
        const int left = static_cast<int>(dissolveOrder[e].column * xinc);
        const int top = static_cast<int>(dissolveOrder[e].row * yinc);
        const int right = left + static_cast<int>(xinc + 1), bottom = top + static_cast<int>(yinc + 1);
        if (shownInside) {
            picture.paste(0, 0, left, top, std::min(right, w), std::min(bottom, h));
        } else {
            picture.black(left, top, right, bottom);
        }
    }
    return picture;
}

TEST_F(TransitionTest, PixelInDrawsTheDueCellsOfEachTick) {
    openWindow(windowWidth, windowHeight, 1024, 768);
    auto slide = makeSlide(250, 150, "Pixel In", 3.0, "None", 1.0, "None", 1.0, 1);
    ASSERT_EQ(start(*slide), 1);
    // n = trunc(50k / 3000 * 10000): 166, 333, 500, ...
    const int counts[] = {166, 333, 500, 666};
    for (int k = 1; k <= 4; ++k) {
        runTo(1000 + 50 * static_cast<DWORD>(k));
        EXPECT_EQ(playbackState.dissolveInCount, counts[k - 1]);
    }
    EXPECT_EQ(compareWindow(window, dissolveFrame(250, 150, 0, 666, true)), "");
    runTo(4000);
    EXPECT_EQ(playbackState.dissolveInCount, 10000);
    EXPECT_EQ(compareWindow(window, dissolveFrame(250, 150, 0, 0, false)), "");
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(TransitionTest, PixelInCellGeometry) {
    openWindow(640, 480, 1024, 768);
    auto slide = makeSlide(640, 480, "Pixel In", 2.0, "None", 1.0, "None", 1.0, 1);
    ASSERT_EQ(start(*slide), 1);
    runTo(1050);  // n = 250
    // Entry 0 is column 0, row 56: window (0, 268), 7 x 5 from the same place.
    for (int y = 268; y < 273; ++y) {
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(windowPixel(window, x, y), patternColour(x, y)) << x << "," << y;
    }
    // A cell of column 3 starts at X = 19.2: slide and window column 19.
    int entry = -1;
    for (int e = 0; e < 250 && entry < 0; ++e) {
        if (dissolveOrder[e].column == 3)
            entry = e;
    }
    ASSERT_GE(entry, 0);
    const int top = static_cast<int>(dissolveOrder[entry].row * 4.8);
    for (int x = 19; x < 26; ++x)
        EXPECT_EQ(windowPixel(window, x, top), patternColour(x, top)) << x;
}

TEST_F(TransitionTest, PixelOutCoversTheDueCellsOfEachTick) {
    openWindow(windowWidth, windowHeight, 1024, 768);
    auto slide = makeSlide(250, 150, "None", 0.0, "None", 0.05, "Pixel Out", 3.0, 1);
    ASSERT_EQ(start(*slide), 1);
    const int counts[] = {166, 333, 500};
    for (int k = 1; k <= 3; ++k) {
        runTo(1050 + 50 * static_cast<DWORD>(k));
        EXPECT_EQ(playbackState.dissolveOutCount, counts[k - 1]);
    }
    EXPECT_EQ(compareWindow(window, dissolveFrame(250, 150, 0, 500, false)), "");
}

TEST_F(TransitionTest, SameCountTwiceDrawsNoCell) {
    openWindow(windowWidth, windowHeight, 1024, 768);
    auto slide = makeSlide(250, 150, "Pixel In", 3.0, "None", 1.0, "None", 1.0, 1);
    ASSERT_EQ(start(*slide), 1);
    stepInEffect(50, 3000);
    const Picture after = dissolveFrame(250, 150, 0, 166, true);
    ASSERT_EQ(compareWindow(window, after), "");
    const RECT slideArea{0, 0, 250, 150};
    FillRect(playbackState.screenDC, &slideArea, playbackState.blackBrush);
    stepInEffect(50, 3000);  // n is 166 again: nothing is drawn
    EXPECT_EQ(compareWindow(window, Picture(windowWidth, windowHeight)), "");
}

}  // namespace

namespace {

std::string hex(const void* handle) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle)));
    return text;
}

// A copy that fails is reported once per process, with the cell's numbers.
TEST_F(TransitionTest, FailedPixelInCopyIsReportedOnce) {
    openWindow(windowWidth, windowHeight, 1024, 768);
    auto slide = makeSlide(250, 150, "Pixel In", 3.0, "None", 1.0, "None", 1.0, 1);
    ASSERT_EQ(start(*slide), 1);
    const HDC surface = playbackState.surfaceDC;
    const HDC gone = CreateCompatibleDC(playbackState.screenDC);
    DeleteDC(gone);
    playbackState.surfaceDC = gone;
    runTo(1050);
    runTo(1100);
    playbackState.surfaceDC = surface;
    EXPECT_EQ(playbackState.dissolveInCount, 333);
    EXPECT_EQ(compareWindow(window, Picture(windowWidth, windowHeight)), "");
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    const MessageBoxRecord& box = recordedMessageBoxes()[0];
    EXPECT_EQ(box.caption, "BitBlt prob in PixelIn");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK));
    // Entry 0 is column 0, row 56: xpos 0, ypos trunc(56 * 1.5) = 84.
    EXPECT_EQ(box.text,
              "\tMainHDC = 0x" + hex(playbackState.screenDC) +
                  "\n \t\t\t\t\t\txPlace = 0\n \t\t\t\t\t\tyPlace = 0\n \t\t\t\t\t\txpos = 0\n "
                  "\t\t\t\t\t\typos = 84\n \t\t\t\t\t\txinc = 2.500000\n \t\t\t\t\t\tyinc = 1.500000\n "
                  "\t\t\t\t\t\thMemDC = 0x" +
                  hex(gone) + " ");
    EXPECT_TRUE(pixelInFailureShown);
}

}  // namespace
