// Motion paths on an 800 x 600 window with a 400 x 300 slide (dx 400, dy 300):
// positions tick by tick, and the whole frame after each move, which shows
// any strip drawMoved forgot to blacken or blackened too much.
#include "harness.h"

namespace {

constexpr int windowWidth = 800, windowHeight = 600, slideWidth = 400, slideHeight = 300;

class MotionTest : public PlaybackTest {
  protected:
    // A slide without in phase, so tick k is hold tick k at elapsed 50k.
    void startPath(const char* motion, int placement, double holdSeconds) {
        openWindow(windowWidth, windowHeight, 1024, 768);
        slide = makeSlide(slideWidth, slideHeight, "None", 0.0, motion, holdSeconds, "None", 1.0, placement);
        ASSERT_EQ(start(*slide), 1);
    }
    void holdTick(int k) { runTo(1000 + 50 * static_cast<DWORD>(k)); }
    std::string frameAt(int x, int y) {
        Picture expected(windowWidth, windowHeight);
        expected.paste(x, y, 0, 0, slideWidth, slideHeight);
        return compareWindow(window, expected);
    }
    std::unique_ptr<TestSlide> slide;
};

struct Position {
    int tick, x, y;
};

void expectPath(MotionTest& test, const std::vector<Position>& positions) {
    for (const Position& p : positions) {
        test.runTo(1000 + 50 * static_cast<DWORD>(p.tick));
        EXPECT_EQ(playbackState.posX, p.x) << "tick " << p.tick;
        EXPECT_EQ(playbackState.posY, p.y) << "tick " << p.tick;
    }
}

TEST_F(MotionTest, FormulaPathsOverFiveSeconds) {
    const struct {
        const char* motion;
        int placement;
        std::vector<Position> positions;
    } cases[] = {
        {"To Top", 4, {{50, 0, 75}, {100, 0, 0}}},
        {"To Bottom", 1, {{20, 0, 60}, {50, 0, 150}, {100, 0, 300}}},
        {"To Left", 3, {{25, 300, 0}, {100, 0, 0}}},
        {"To Right", 4, {{25, 100, 150}, {100, 400, 150}}},
        {"To Top", 1, {{1, 0, 0}, {50, 0, 0}}},
        {"None", 5, {{1, 200, 150}, {100, 200, 150}}},
        {"Diagonal Down Left To Right", 1, {{20, 80, 60}, {100, 400, 300}}},
        {"Diagonal Up Left To Right", 7, {{20, 80, 240}, {100, 400, 0}}},
        {"Diagonal Down Right To Left", 3, {{20, 320, 60}, {100, 0, 300}}},
        {"Diagonal Up Right To Left", 9, {{20, 320, 240}, {100, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.motion);
        startPath(c.motion, c.placement, 5.0);
        expectPath(*this, c.positions);
        EXPECT_EQ(frameAt(playbackState.posX, playbackState.posY), "");
        TearDown();
    }
}

TEST_F(MotionTest, DiamondCircuitTakes404Ticks) {
    startPath("Diamond", 9, 30.0);
    ASSERT_EQ(playbackState.posX, 200);
    ASSERT_EQ(playbackState.posY, 0);
    expectPath(*this, {{1, 198, 1},
                       {100, 0, 150},
                       {101, 0, 150},
                       {102, 2, 151},
                       {201, 200, 300},
                       {202, 200, 300},
                       {203, 202, 298},
                       {302, 400, 150},
                       {303, 400, 150},
                       {304, 398, 148},
                       {403, 200, 0},
                       {404, 200, 0},
                       {405, 198, 1}});
    EXPECT_EQ(playbackState.motionStage, 1);
    EXPECT_EQ(frameAt(198, 1), "");
}

TEST_F(MotionTest, SquareRunsCounterClockwiseAroundTheEdge) {
    startPath("Square", 1, 45.0);
    expectPath(*this, {{1, 198, 0},
                       {100, 0, 0},
                       {101, 0, 0},
                       {102, 0, 2},
                       {251, 0, 300},
                       {252, 0, 300},
                       {253, 2, 300},
                       {452, 400, 300},
                       {453, 400, 300},
                       {454, 400, 298},
                       {603, 400, 0},
                       {604, 400, 0},
                       {605, 398, 0},
                       {804, 0, 0},
                       {805, 0, 0},
                       {806, 0, 2}});
}

TEST_F(MotionTest, BounceReversesBeyondTheEdge) {
    startPath("Bounce", 5, 10.0);
    expectPath(*this, {{1, 202, 152}, {75, 350, 300}});
    EXPECT_EQ(frameAt(350, 300), "");
    holdTick(76);
    EXPECT_EQ(playbackState.posX, 352);
    EXPECT_EQ(playbackState.posY, 302);
    EXPECT_EQ(playbackState.bounceDY, -2);
    EXPECT_EQ(frameAt(352, 302), "");  // drawn one step beyond, clipped by the window
    holdTick(77);
    EXPECT_EQ(playbackState.posX, 354);
    EXPECT_EQ(playbackState.posY, 300);
    EXPECT_EQ(frameAt(354, 300), "");
}

// Every move leaves exactly the slide on black: the strips cover what the
// slide left and nothing of where it is now.
TEST_F(MotionTest, DrawMovedLeavesNoTrail) {
    for (const char* motion : {"Bounce", "Diamond", "Diagonal Up Right To Left"}) {
        SCOPED_TRACE(motion);
        startPath(motion, 9, 5.0);
        for (int k = 1; k <= 100; k += 3) {
            holdTick(k);
            ASSERT_EQ(frameAt(playbackState.posX, playbackState.posY), "") << "tick " << k;
        }
        TearDown();
    }
}

TEST_F(MotionTest, JumpLargerThanTheSlideBlackensTheWholeOldRectangle) {
    startPath("To Left", 3, 0.2);  // from 400 to 0 in four ticks of 100 pixels
    holdTick(1);
    EXPECT_EQ(playbackState.posX, 300);
    holdTick(4);
    EXPECT_EQ(playbackState.posX, 0);
    EXPECT_EQ(frameAt(0, 0), "");
}

TEST_F(MotionTest, ZeroHoldNeverMoves) {
    openWindow(windowWidth, windowHeight, 1024, 768);
    slide = makeSlide(slideWidth, slideHeight, "None", 0.1, "Bounce", 0.0, "None", 0.1, 5);
    ASSERT_EQ(start(*slide), 1);
    runTo(1200);
    EXPECT_EQ(playbackState.posX, 200);
    EXPECT_EQ(playbackState.posY, 150);
    EXPECT_EQ(playbackState.holdFraction, 0.0f);
}

}  // namespace
