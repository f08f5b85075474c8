// The logo in its frame: scaled to fit with its shape kept, centred along the
// other axis, checked on the frame's own pixels; and what a logo without a
// usable picture draws.
#include <gtest/gtest.h>

#include <vector>

#include "leaks.h"
#include "picture/decoder.h"
#include "platform/linux/host/host.h"
#include "platform/linux/user/messagebox.h"
#include "platform/linux/user/windows.h"
#include "shell/config.h"

namespace {

// Each test paints a logo into a 340 by 90 window already filled with a colour no quadrant uses,
// then reads the window's pixels back to find what changed. SetUp records the GDI object counts
// before it creates the window, and TearDown compares them once the window is gone, so a handle
// leaked by painting fails the test. The sentinel must stay equal to the RGB(1, 2, 3) brush in
// SetUp, since drawn() takes any other value as painted.
constexpr std::uint32_t sentinel = 0x010203;
constexpr std::uint32_t quadrantColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// An 8-bit bottom-up logo of four solid quadrants: red, green above blue, white.
struct Logo {
    // Its pixel pointer leads into the vector below, so the Logo must outlive every paint that
    // uses the record.
    SlideRecord record{};
    std::vector<std::uint8_t> pixels;

    Logo(int width, int height) {
        BITMAPINFOHEADER& header = record.pictureHeader;
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 8;
        header.biClrUsed = 236;
        for (int i = 0; i < 4; ++i) {
            // Colour table entries run blue, green, red, so 0xFF0000 becomes {0, 0, 0xFF, 0}.
            // Entry 0 stays black and no pixel uses it; quadrants 0 to 3 are indices 1 to 4.
            record.colourTable[i + 1] = {static_cast<BYTE>(quadrantColours[i]),
                                         static_cast<BYTE>(quadrantColours[i] >> 8),
                                         static_cast<BYTE>(quadrantColours[i] >> 16), 0};
        }
        // Bitmap rows are padded to a multiple of four bytes: a width of 34 gives 36, while 680
        // stays 680.
        int stride = (width + 3) & ~3;
        pixels.assign(static_cast<std::size_t>(stride) * height, 0);
        for (int row = 0; row < height; ++row) {
            // Row 0 in memory is the bottom line of the picture, so the row is flipped before its
            // quadrant is chosen.
            int pictureRow = height - 1 - row;
            for (int x = 0; x < width; ++x) {
                // An odd height puts the extra line in the lower half: of 9 lines, 4 are red and
                // green, 5 blue and white.
                int quadrant = (pictureRow < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
                pixels[static_cast<std::size_t>(row) * stride + x] = static_cast<std::uint8_t>(quadrant + 1);
            }
        }
        record.pixels = pixels.data();
        record.pixelsSize = static_cast<std::int32_t>(pixels.size());
        // Made last, once the header and colour table are filled in.
        record.picturePalette = makePalette(pictureInfo(record));
    }
    ~Logo() { DeleteObject(record.picturePalette); }
};

class PaintLogoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setMessageBoxMode(MessageBoxMode::standardError);
        clearRecordedMessageBoxes();
        before = gdiObjectCounts();
        frame = platform::createWindow(340, 90, &DefWindowProcA, platform::WindowMode::preview);
        ASSERT_NE(frame, nullptr);
        HDC dc = GetDC(frame);
        RECT all{0, 0, 340, 90};
        HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(frame, dc);
    }
    // What the window's context still holds goes with the window.
    void TearDown() override {
        // The window goes first; counting earlier would include what its context still holds.
        DestroyWindow(frame);
        EXPECT_EQ(gdiCountChangesSince(before), "");
    }
    std::uint32_t at(int x, int y) const {
        FrameView view = windowPixels(frame);
        return view.pixels[static_cast<std::size_t>(y) * view.stride + x];
    }
    // The rectangle of pixels that are no longer the sentinel, and their count.
    RECT drawn(int& count) const {
        FrameView view = windowPixels(frame);
        // The box starts inside out so the first painted pixel sets all four sides: one at (5, 7)
        // gives 5, 7, 6, 8, right and bottom exclusive. With nothing painted it stays inverted, so
        // check count first.
        RECT box{view.width, view.height, 0, 0};
        count = 0;
        for (int y = 0; y < view.height; ++y) {
            for (int x = 0; x < view.width; ++x) {
                if (at(x, y) == sentinel)
                    continue;
                ++count;
                box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y),
                       std::max<LONG>(box.right, x + 1), std::max<LONG>(box.bottom, y + 1)};
            }
        }
        return box;
    }

    HWND frame = nullptr;
    GdiObjectCounts before;
};

struct GeometryCase {
    int width, height;         // the logo's
    int x, y, drawnW, drawnH;  // where it lands in the 340 x 90 frame
};

class PaintLogoGeometry : public PaintLogoTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(PaintLogoGeometry, FitsTheFrameKeepingTheShape) {
    const GeometryCase& c = GetParam();
    Logo logo(c.width, c.height);
    paintLogo(frame, logo.record);
    int count = 0;
    RECT box = drawn(count);
    EXPECT_EQ(box.left, c.x);
    EXPECT_EQ(box.top, c.y);
    EXPECT_EQ(box.right - box.left, c.drawnW);
    EXPECT_EQ(box.bottom - box.top, c.drawnH);
    // A count equal to the box's area means the box has no unpainted holes.
    EXPECT_EQ(count, c.drawnW * c.drawnH);
    // Four different corner colours would expose a mirrored or upside-down picture.
    EXPECT_EQ(at(c.x, c.y), quadrantColours[0]);
    EXPECT_EQ(at(c.x + c.drawnW - 1, c.y), quadrantColours[1]);
    EXPECT_EQ(at(c.x, c.y + c.drawnH - 1), quadrantColours[2]);
    EXPECT_EQ(at(c.x + c.drawnW - 1, c.y + c.drawnH - 1), quadrantColours[3]);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

// 680 x 90 is halved to 340 x 45, and the spare 45 lines put its top at 22.5, expected as 23. 170
// x 90 keeps its size with (340 - 170) / 2 = 85 on the left.
INSTANTIATE_TEST_SUITE_P(Cases, PaintLogoGeometry,
                         ::testing::Values(GeometryCase{680, 90, 0, 23, 340, 45},  // wider: fits the width
                                           GeometryCase{170, 90, 85, 0, 170,
                                                        90},  // narrower: fits the height
                                           GeometryCase{680, 180, 0, 0, 340, 90},  // the frame's shape
                                           GeometryCase{34, 9, 0, 0, 340, 90}),    // enlarged tenfold
                         [](const ::testing::TestParamInfo<GeometryCase>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

TEST_F(PaintLogoTest, ALogoWithoutPictureDrawsNothingAndSaysNothing) {
    // Only the size is filled in; the pixel pointer, palette and bit count stay zero.
    SlideRecord empty{};
    empty.pictureHeader.biWidth = 680;
    empty.pictureHeader.biHeight = 90;
    paintLogo(frame, empty);
    int count = 0;
    drawn(count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(recordedMessageBoxes().empty());
}

TEST_F(PaintLogoTest, ABitmapThatCannotBeMadeIsReportedToTheFrame) {
    Logo logo(680, 90);
    // Changed after construction, so the palette and pixels are those of a valid 8-bit logo and
    // only the depth is one no bitmap can have.
    logo.record.pictureHeader.biBitCount = 7;
    paintLogo(frame, logo.record);
    int count = 0;
    drawn(count);
    EXPECT_EQ(count, 0);
    // Fatal on a mismatch, because the next line indexes the first box.
    ASSERT_EQ(recordedMessageBoxes().size(), 1u);
    const MessageBoxRecord& box = recordedMessageBoxes()[0];
    EXPECT_EQ(box.owner, frame);
    EXPECT_EQ(box.text, "Unable to create bitmap for display");
    EXPECT_EQ(box.caption, "ERROR!");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

}  // namespace
