// The out-transitions: each draws, from the elapsed fraction f of the out
// phase, how far the slide at posX, posY has gone. Only None and Zoom Out draw
// the slide; the others paint black over what is on screen. Only Pixel Out
// carries state from tick to tick (dissolveOutCount).
#include <array>

#include "playback/dissolve.h"
#include "playback/drawing.h"
#include "playback/effects.h"
#include "playback/state.h"
#include "show/effectnames.h"

namespace {

PlaybackState& s = playbackState;

// A video slide shows its first frame again, as every other transition that
// draws a video does.
void outNone(double) {
    drawSlideInPlace(s.posX, s.posY, 0.0f);
}

void outZoom(double f) {
    const double g = 1 - f;
    const std::int32_t x0 = s.posX, y0 = s.posY, w0 = s.slideWidth, h0 = s.slideHeight;
    const std::int32_t w = truncToInt(g * w0);
    const std::int32_t h = truncToInt(g * h0);
    const std::int32_t x = x0 + half(w0 - w);
    const std::int32_t y = y0 + half(h0 - h);
    drawWholeSlide(x, y, w, h, 0.0f);
    fillBlack(x0, y0, x, y0 + h0);
    fillBlack(x + w, y0, x0 + w0, y0 + h0);
    fillBlack(x0, y0, x0 + w0, y);
    fillBlack(x0, y + h, x0 + w0, y0 + h0);
}

void blackColumns(std::int32_t from, std::int32_t to) {
    fillBlack(s.posX + from, s.posY, s.posX + to, s.posY + s.slideHeight);
}

void blackRows(std::int32_t from, std::int32_t to) {
    fillBlack(s.posX, s.posY + from, s.posX + s.slideWidth, s.posY + to);
}

void outLeftWipe(double f) {
    blackColumns(0, truncToInt(f * s.slideWidth));
}

void outCentreHorizontalWipe(double f) {
    const std::int32_t w = truncToInt(f * s.slideWidth);
    const std::int32_t a = half(w);
    blackColumns(0, a);
    blackColumns(a + (s.slideWidth - w), s.slideWidth);
}

void outRightWipe(double f) {
    blackColumns(s.slideWidth - truncToInt(f * s.slideWidth), s.slideWidth);
}

void outTopWipe(double f) {
    blackRows(0, truncToInt(f * s.slideHeight));
}

void outCentreVerticalWipe(double f) {
    const std::int32_t h = truncToInt(f * s.slideHeight);
    const std::int32_t a = half(h);
    blackRows(0, a);
    blackRows(a + (s.slideHeight - h), s.slideHeight);
}

void outBottomWipe(double f) {
    blackRows(s.slideHeight - truncToInt(f * s.slideHeight), s.slideHeight);
}

void outHorizontalBlind(double f) {
    const double b = s.slideHeight * 0.1;
    const std::int32_t h = truncToInt(b * f);
    for (int i = 0; i < 10; ++i) {
        const std::int32_t top = truncToInt(i * b);
        blackRows(top, top + h);
    }
}

void outVerticalBlind(double f) {
    const double b = s.slideWidth * 0.1;
    const std::int32_t w = truncToInt(b * f);
    for (int i = 0; i < 10; ++i) {
        const std::int32_t left = truncToInt(i * b);
        blackColumns(left, left + w);
    }
}

// Covers the dissolve cells that have become due since the last tick.
void outPixel(double f) {
    const std::int32_t n = truncToInt(f * dissolveCellCount);
    const double xinc = s.slideWidth * 0.01;
    const double yinc = s.slideHeight * 0.01;
    for (std::int32_t e = s.dissolveOutCount; e < n; ++e) {
        const DissolveCell cell = dissolveOrder[static_cast<std::size_t>(e)];
        const std::int32_t left = truncToInt(cell.column * xinc + s.posX);
        const std::int32_t top = truncToInt(cell.row * yinc + s.posY);
        fillBlack(left, top, truncToInt(left + xinc + 1), truncToInt(top + yinc + 1));
    }
    s.dissolveOutCount = n;
}

// Smooth playback only, classic plays it as None: the slide on black, each
// channel (slide * b + 127) / 255 with b = 255 - trunc(255 f).
void outFadeOut(double f) {
    fillBlack(s.posX, s.posY, s.posX + s.slideWidth, s.posY + s.slideHeight);
    blendSlideInPlace(s.posX, s.posY, static_cast<BYTE>(255 - truncToInt(255 * f)));
}

void resetPixelOut() {
    s.dissolveOutCount = 0;
}

constexpr std::array<TransitionEntry, outEffectNames.size()> table{{
    {outEffectNames[0], outNone, nullptr},
    {outEffectNames[1], outZoom, nullptr},
    {outEffectNames[2], outPixel, resetPixelOut},
    {outEffectNames[3], outLeftWipe, nullptr},
    {outEffectNames[4], outCentreHorizontalWipe, nullptr},
    {outEffectNames[5], outRightWipe, nullptr},
    {outEffectNames[6], outTopWipe, nullptr},
    {outEffectNames[7], outCentreVerticalWipe, nullptr},
    {outEffectNames[8], outBottomWipe, nullptr},
    {outEffectNames[9], outHorizontalBlind, nullptr},
    {outEffectNames[10], outVerticalBlind, nullptr},
    {outEffectNames[11], outNone, nullptr, outFadeOut},
}};

}  // namespace

std::span<const TransitionEntry> outTransitions() {
    return table;
}
