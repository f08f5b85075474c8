// The sequencer: phase boundaries, skipped phases, the tick-counter wrap,
// the order of slides, effect-name decoding and stopping the show.
#include <cstring>

#include "harness.h"
#include "leaks.h"
#include "playback/effects.h"

namespace {

using SequencerTest = PlaybackTest;

// Ticks delivered by hand, so that any time can be a tick's time.
void tickAt(DWORD time) {
    // Calls the timer procedure directly, so the virtual clock stays where it is and the time
    // argument alone places the tick. Ticks between two calls may be left out, because a phase is
    // worked out from the time given and not from a count of ticks.
    phaseTick(nullptr, WM_TIMER, 0, time);
}

// The argument is in seconds and the result in milliseconds: 1.2345 s is 1234.5 ms and loses its
// half, 0.0009 s is 0.9 ms and becomes 0. A negative length also gives 0, and 1e12 s is held at
// the largest 32-bit signed value instead of overflowing.
TEST(PhaseLength, WholeMillisecondsTowardZero) {
    EXPECT_EQ(phaseLengthMs(1.2345), 1234);
    EXPECT_EQ(phaseLengthMs(2.0), 2000);
    EXPECT_EQ(phaseLengthMs(0.0009), 0);
    EXPECT_EQ(phaseLengthMs(-3.0), 0);
    EXPECT_EQ(phaseLengthMs(1e12), 2147483647);
}

// An end tick still belongs to the phase it ends; the next phase begins one millisecond later. The
// ends add up from the start: 1000 + 2000 = 3000, + 5000 = 8000, + 2000 = 10000.
TEST_F(SequencerTest, PhaseBoundaries) {
    const DWORD t = 1000;
    openWindow(300, 200, 1024, 768, t);
    auto slide =
        makeSlide(101, 61, "Left Horizontal Wipe In", 2.0, "None", 5.0, "Left Horizontal Wipe Out", 2.0);
    ASSERT_EQ(start(*slide), 1);
    EXPECT_EQ(playbackState.startTick, t);
    EXPECT_EQ(playbackState.inEndTick, t + 2000);
    EXPECT_EQ(playbackState.holdEndTick, t + 7000);
    EXPECT_EQ(playbackState.outEndTick, t + 9000);

    Picture nothing(300, 200);
    tickAt(t);  // at the start: nothing yet
    EXPECT_EQ(compareWindow(window, nothing), "");

    // 1000 of 2000 ms of a slide 101 wide is 50.5 columns, cut to 50; the odd width makes the
    // rounding visible.
    tickAt(t + 1000);  // in phase, half the slide
    Picture half(300, 200);
    half.paste(0, 0, 0, 0, 50, 61);
    EXPECT_EQ(compareWindow(window, half), "");

    tickAt(t + 2000);  // still in phase: 2000 of 2000
    Picture whole(300, 200);
    whole.paste(0, 0, 0, 0, 101, 61);
    EXPECT_EQ(compareWindow(window, whole), "");
    // Still zero because no hold step has run yet, although the in phase has reached its full
    // length.
    EXPECT_EQ(playbackState.holdFraction, 0.0f);

    // Hold time counts from inEndTick, so 2001 - 2000 leaves 1 ms.
    tickAt(t + 2001);  // hold phase, 1 of 5000
    EXPECT_EQ(playbackState.holdFraction, 1.0f / 5000);

    // The out phase began at 7000, so 8000 is its middle and 50 of the 101 columns are gone.
    tickAt(t + 8000);  // out phase, 1000 of 2000
    Picture halfGone(300, 200);
    halfGone.paste(0, 0, 50, 0, 101, 61);
    EXPECT_EQ(compareWindow(window, halfGone), "");

    tickAt(t + 9000);  // out phase at its end: all black, slide still on
    EXPECT_EQ(compareWindow(window, nothing), "");
    EXPECT_EQ(playbackState.slidesStarted, 1);

    // One millisecond past outEndTick. The list has no second slide, so the show wraps to the
    // first and the index stays 0 while the count of starts goes up.
    tickAt(t + 9001);  // over: the next slide (the same, the only one) starts
    EXPECT_EQ(playbackState.slidesStarted, 2);
    EXPECT_EQ(playbackState.slideIndex, 0);
}

// An in phase of 0 ms ends at the start tick itself, 1000. The tick at 1050 therefore lies 50 ms
// into the 2000 ms hold, and the slide appears whole without an in step having drawn it.
TEST_F(SequencerTest, PhaseShorterThanAMillisecondIsSkipped) {
    openWindow(300, 200, 1024, 768);
    auto slide = makeSlide(101, 61, "Left Horizontal Wipe In", 0.0009, "None", 2.0, "None", 1.0);
    ASSERT_EQ(start(*slide), 1);
    EXPECT_EQ(playbackState.inDurationMs, 0);
    runTo(1050);  // the first tick is already in the hold phase
    EXPECT_EQ(playbackState.holdFraction, 50.0f / 2000);
    Picture whole(300, 200);
    whole.paste(0, 0, 0, 0, 101, 61);
    EXPECT_EQ(compareWindow(window, whole), "");
}

// A slide during which the 32-bit counter wraps runs its phases in order.
TEST_F(SequencerTest, TickCounterWrapDuringASlide) {
    // The end ticks come out as 1744, 6744 and 8744, all numerically below the start. Elapsed time
    // has to come from unsigned subtraction, which stays right across the wrap.
    const DWORD t = 0xFFFFFF00u;  // 256 ms before the wrap
    openWindow(300, 200, 1024, 768, t);
    auto slide =
        makeSlide(100, 60, "Left Horizontal Wipe In", 2.0, "None", 5.0, "Top Vertical Wipe Out", 2.0);
    ASSERT_EQ(start(*slide), 1);
    ASSERT_EQ(playbackState.startTick, t);
    // Guards the test itself: without a wrapped end tick the checks below would prove nothing
    // about the wrap.
    ASSERT_LT(playbackState.outEndTick, t);  // the end ticks wrapped

    // The counter now reads 44, and 44 - 0xFFFFFF00 in 32 bits is 300. 300 of 2000 ms uncovers 15
    // of 100 columns.
    tickAt(t + 300);  // after the wrap, in phase at 0.15
    EXPECT_EQ(playbackState.slidesStarted, 1);
    Picture part(300, 200);
    part.paste(0, 0, 0, 0, 15, 60);
    EXPECT_EQ(compareWindow(window, part), "");

    tickAt(t + 2001);
    EXPECT_EQ(playbackState.holdFraction, 1.0f / 5000);
    tickAt(t + 8000);
    // 1000 of 2000 ms of a vertical wipe takes away 30 of the 60 rows.
    Picture halfGone(300, 200);
    halfGone.paste(0, 0, 0, 30, 100, 60);
    EXPECT_EQ(compareWindow(window, halfGone), "");
    EXPECT_EQ(playbackState.slidesStarted, 1);
    tickAt(t + 9001);
    EXPECT_EQ(playbackState.slidesStarted, 2);
}

TEST_F(SequencerTest, SlidesFollowInOrderAndWrapToTheFirst) {
    openWindow(300, 200, 1024, 768);
    auto a = makeSlide(30, 20, "None", 0.05, "None", 0.05, "None", 0.05);
    auto b = makeSlide(40, 20, "None", 0.05, "None", 0.05, "None", 0.05);
    auto c = makeSlide(50, 20, "None", 0.05, "None", 0.05, "None", 0.05);
    linkSlides({a.get(), b.get(), c.get()});
    ASSERT_EQ(start(*a), 1);
    // Each slide takes 150 ms and ends at the tick after: 200 ms per slide.
    std::vector<int> indices{playbackState.slideIndex};
    std::vector<SlideRecord*> slides{playbackState.currentSlide};
    // The first slide's phases end at 1050, 1100 and 1150. The tick at 1150 still belongs to it,
    // so the tick at 1200 starts the next one; each later slide repeats this 200 ms further on.
    for (DWORD time = 1200; time <= 2000; time += 200) {
        runTo(time);
        indices.push_back(playbackState.slideIndex);
        slides.push_back(playbackState.currentSlide);
    }
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(slides, (std::vector<SlideRecord*>{&a->record, &b->record, &c->record, &a->record, &b->record,
                                                 &c->record}));
    // Each slide's rectangle was blackened when it ended: only c is on screen.
    Picture onlyC(300, 200);
    onlyC.paste(0, 0, 0, 0, 50, 20);
    // The slide c started at 2000, so this tick is the last of its in phase, 50 of 50 ms, and
    // shows it whole.
    runTo(2050);
    EXPECT_EQ(compareWindow(window, onlyC), "");
}

// The index counts steps along the list from the record handed in. That record stays firstSlide,
// so a later wrap returns to it and not to the slide the show began with.
TEST_F(SequencerTest, StartIndexWalksTheListOnANewRunOnly) {
    openWindow(300, 200, 1024, 768);
    auto a = makeSlide(30, 20);
    auto b = makeSlide(40, 20);
    linkSlides({a.get(), b.get()});
    ASSERT_EQ(start(*a, 1.0, 1), 1);
    EXPECT_EQ(playbackState.currentSlide, &b->record);
    EXPECT_EQ(playbackState.firstSlide, &a->record);
    EXPECT_EQ(playbackState.slideIndex, 1);
    // Ends the run, so that the next start counts as a new one and walks the list again.
    stopShow();
    ASSERT_EQ(start(*a, 1.0, 5), 1);  // past the end: the walk stops at the last
    EXPECT_EQ(playbackState.currentSlide, &b->record);
    // The index keeps the value asked for, 5, even though the walk stopped at the second slide.
    EXPECT_EQ(playbackState.slideIndex, 5);
}

TEST_F(SequencerTest, NamesMatchExactlyAndUnknownNamesKeepTheCode) {
    openWindow(300, 200, 1024, 768);
    auto known = makeSlide(30, 20, "Zoom In", 0.05, "Bounce", 0.05, "Pixel Out", 0.05);
    // Each name misses by one detail: letter case, a trailing space, a doubled inner space. The
    // slide therefore runs with the codes 2, 6 and 3 left by the one before it.
    auto unknown = makeSlide(30, 20, "zoom in", 0.05, "Bounce ", 0.05, "Pixel  Out", 0.05);
    linkSlides({known.get(), unknown.get()});
    ASSERT_EQ(start(*known), 1);
    EXPECT_EQ(playbackState.inEffect, 2);
    EXPECT_EQ(playbackState.motion, 6);
    EXPECT_EQ(playbackState.outEffect, 3);
    runTo(1200);
    ASSERT_EQ(playbackState.currentSlide, &unknown->record);
    EXPECT_EQ(playbackState.inEffect, 2);
    EXPECT_EQ(playbackState.motion, 6);
    EXPECT_EQ(playbackState.outEffect, 3);
}

TEST_F(SequencerTest, EveryNameDecodesToItsCode) {
    openWindow(300, 200, 1024, 768);
    auto slide = makeSlide(30, 20);
    // decodeEffectNames reads the names from currentSlide, so setting the pointer is enough and no
    // show has to be started.
    playbackState.currentSlide = &slide->record;
    // The code is taken by reference because each decode changes it; a copy would keep the value
    // from before the loop. Name and expected code both come from the same table, so a reordered
    // table would still pass here.
    const auto check = [&](std::span<const TransitionEntry> table, char* field, const std::int32_t& code) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            std::snprintf(field, effectNameSize, "%s", std::string(table[i].name).c_str());
            decodeEffectNames();
            EXPECT_EQ(code, static_cast<std::int32_t>(i + 1)) << table[i].name;
        }
    };
    check(inTransitions(), slide->record.inEffectName, playbackState.inEffect);
    check(outTransitions(), slide->record.outEffectName, playbackState.outEffect);
    // Written out instead of read from motionPaths(), so that the order is pinned: a motion's code
    // is its place in this list, counted from 1.
    const char* motions[] = {"None",
                             "To Top",
                             "To Bottom",
                             "To Left",
                             "To Right",
                             "Bounce",
                             "Diamond",
                             "Square",
                             "Diagonal Down Left To Right",
                             "Diagonal Up Left To Right",
                             "Diagonal Down Right To Left",
                             "Diagonal Up Right To Left"};
    for (int i = 0; i < 12; ++i) {
        std::snprintf(slide->record.motionName, effectNameSize, "%s", motions[i]);
        decodeEffectNames();
        EXPECT_EQ(playbackState.motion, i + 1) << motions[i];
    }
    EXPECT_EQ(inTransitions().size() + motionPaths().size() + outTransitions().size(), 34u);
    // These two pin a name to a fixed code, which the loops above cannot do for the in and out
    // tables.
    EXPECT_EQ(inTransition(5)->name, "Centre Horizontal Wipe In");
    EXPECT_EQ(outTransition(11)->name, "Vertical Blind Out");
    // The slide is freed when the test body ends, so the global state must not keep pointing at
    // its record.
    playbackState.currentSlide = nullptr;
}

TEST_F(SequencerTest, DissolveCountsRestartOnlyWhenTheNameMatches) {
    openWindow(300, 200, 1024, 768);
    auto slide = makeSlide(30, 20, "Pixel In", 1.0, "None", 1.0, "Pixel Out", 1.0);
    playbackState.currentSlide = &slide->record;
    playbackState.dissolveInCount = 700;
    playbackState.dissolveOutCount = 800;
    decodeEffectNames();
    EXPECT_EQ(playbackState.dissolveInCount, 0);
    EXPECT_EQ(playbackState.dissolveOutCount, 0);
    // One name differs from Pixel In by case alone, the other belongs to another effect; neither
    // may restart a count.
    std::strcpy(slide->record.inEffectName, "Pixel in");
    std::strcpy(slide->record.outEffectName, "None");
    playbackState.dissolveInCount = 700;
    playbackState.dissolveOutCount = 800;
    decodeEffectNames();
    EXPECT_EQ(playbackState.dissolveInCount, 700);
    EXPECT_EQ(playbackState.dissolveOutCount, 800);
    EXPECT_EQ(playbackState.inEffect, 3);  // kept from the match before
    playbackState.currentSlide = nullptr;
}

// The phases still run their course with code 0: in to 1500, hold to 2000, out to 2500. The tick
// at 2550 starts the slide again, so the loop also covers a restart.
TEST_F(SequencerTest, SlideWhoseNamesMatchNothingDrawsNothing) {
    openWindow(300, 200, 1024, 768);
    auto slide = makeSlide(100, 60, "Fade", 0.5, "Spin", 0.5, "Fade", 0.5, 5);
    linkSlides({slide.get()});
    ASSERT_EQ(start(*slide), 1);
    EXPECT_EQ(playbackState.inEffect, 0);
    Picture black(300, 200);
    for (DWORD time = 1050; time <= 2600; time += 50) {
        runTo(time);
        ASSERT_EQ(compareWindow(window, black), "") << time;
    }
    // At 2600 the second pass is still in its in phase, so this value was left by the first pass's
    // hold.
    EXPECT_GT(playbackState.holdFraction, 0.0f);  // the hold step still ran
    EXPECT_GE(playbackState.slidesStarted, 2);
}

TEST_F(SequencerTest, StopShowInMidHoldBlackensTheCurrentRectangle) {
    openWindow(300, 200, 1024, 768);
    // Counted after the window exists and before the show starts, so whatever the show creates
    // must be gone again after stopShow.
    const GdiObjectCounts before = gdiObjectCounts();
    // The slide has 300 - 100 = 200 pixels to travel and sits at y = (200 - 60) / 2 = 70. Half of
    // the 4 s hold puts it at x = 100, away from where it began, so stopShow has to blacken the
    // moved rectangle.
    auto slide = makeSlide(100, 60, "None", 0.1, "To Right", 4.0, "None", 0.1, 4);
    ASSERT_EQ(start(*slide), 1);
    runTo(1000 + 100 + 2000);  // halfway: posX = 100
    ASSERT_EQ(playbackState.posX, 100);
    Picture moved(300, 200);
    moved.paste(100, 70, 0, 0, 100, 60);
    ASSERT_EQ(compareWindow(window, moved), "");
    stopShow();
    EXPECT_EQ(compareWindow(window, Picture(300, 200)), "");
    EXPECT_FALSE(playbackState.active);
    EXPECT_EQ(playbackState.slidesStarted, 0);
    EXPECT_EQ(playbackState.slideIndex, 0);
    EXPECT_EQ(gdiCountChangesSince(before), "");
    runTo(4000);  // no timer is left
    EXPECT_EQ(compareWindow(window, Picture(300, 200)), "");
}

// Stopping with nothing running must release nothing, the second time as well as the first; a
// stray release would show as a change in the object counts.
TEST_F(SequencerTest, StopShowWhileIdleGivesBackNothing) {
    openWindow(300, 200, 1024, 768);
    const GdiObjectCounts before = gdiObjectCounts();
    stopShow();
    stopShow();
    EXPECT_EQ(gdiCountChangesSince(before), "");
    EXPECT_EQ(compareWindow(window, Picture(300, 200)), "");
}

TEST_F(SequencerTest, TicksAreIgnoredWhileInactive) {
    openWindow(300, 200, 1024, 768);
    auto slide = makeSlide(100, 60);
    ASSERT_EQ(start(*slide), 1);
    playbackState.active = false;
    // A marker: a tick that did its work would carry posX over into prevX, so prevX staying 0
    // shows that the tick returned early.
    playbackState.posX = 7;
    tickAt(1500);
    EXPECT_EQ(playbackState.prevX, 0);
    EXPECT_EQ(compareWindow(window, Picture(300, 200)), "");
    playbackState.active = true;
}

}  // namespace
