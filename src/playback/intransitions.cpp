// The in-transitions: each draws, from the elapsed fraction f of the in phase,
// the part of the slide that has come into view at posX, posY. Only Pixel In
// carries state from tick to tick (dissolveInCount).
#include <array>
#include <cstdio>

#include "playback/dissolve.h"
#include "playback/drawing.h"
#include "playback/effects.h"
#include "playback/fade.h"
#include "playback/state.h"
#include "show/effectnames.h"

bool pixelInFailureShown = false;

namespace {

PlaybackState& s = playbackState;

void inNone(double) {
    drawSlideInPlace(s.posX, s.posY, 0.0f);
}

void inZoom(double f) {
    const std::int32_t w = truncToInt(f * s.slideWidth);
    const std::int32_t h = truncToInt(f * s.slideHeight);
    drawWholeSlide(s.posX + half(s.slideWidth - w), s.posY + half(s.slideHeight - h), w, h, 0.0f);
}

// Shows the columns from offset on, width wide, in place.
void showColumns(std::int32_t offset, std::int32_t width) {
    copySlideBlock(s.posX + offset, s.posY, width, s.slideHeight, offset, 0, width, s.slideHeight);
}

void showRows(std::int32_t offset, std::int32_t height) {
    copySlideBlock(s.posX, s.posY + offset, s.slideWidth, height, 0, offset, s.slideWidth, height);
}

void inLeftWipe(double f) {
    showColumns(0, truncToInt(f * s.slideWidth));
}

void inCentreHorizontalWipe(double f) {
    const std::int32_t w = truncToInt(f * s.slideWidth);
    showColumns(half(s.slideWidth - w), w);
}

void inRightWipe(double f) {
    const std::int32_t w = truncToInt(f * s.slideWidth);
    showColumns(s.slideWidth - w, w);
}

void inTopWipe(double f) {
    showRows(0, truncToInt(f * s.slideHeight));
}

void inCentreVerticalWipe(double f) {
    const std::int32_t h = truncToInt(f * s.slideHeight);
    showRows(half(s.slideHeight - h), h);
}

void inBottomWipe(double f) {
    const std::int32_t h = truncToInt(f * s.slideHeight);
    showRows(s.slideHeight - h, h);
}

// Ten bands at real-valued steps, each growing from its top (left) edge.
void inHorizontalBlind(double f) {
    const double b = s.slideHeight * 0.1;
    const std::int32_t h = truncToInt(b * f);
    for (int i = 0; i < 10; ++i)
        showRows(truncToInt(i * b), h);
}

void inVerticalBlind(double f) {
    const double b = s.slideWidth * 0.1;
    const std::int32_t w = truncToInt(b * f);
    for (int i = 0; i < 10; ++i)
        showColumns(truncToInt(i * b), w);
}

void reportPixelInFailure(std::int32_t cellX, std::int32_t cellY, double xinc, double yinc) {
    char text[512];
    std::snprintf(
        text, sizeof text,
        "\tMainHDC = 0x%x\n \t\t\t\t\t\txPlace = %i\n \t\t\t\t\t\tyPlace = %i\n \t\t\t\t\t\txpos = %i\n "
        "\t\t\t\t\t\typos = %i\n \t\t\t\t\t\txinc = %lf\n \t\t\t\t\t\tyinc = %lf\n \t\t\t\t\t\thMemDC = "
        "0x%x ",
        static_cast<unsigned>(reinterpret_cast<UINT_PTR>(s.screenDC)), s.posX, s.posY, cellX, cellY, xinc,
        yinc, static_cast<unsigned>(reinterpret_cast<UINT_PTR>(s.surfaceDC)));
    MessageBoxA(nullptr, text, "BitBlt prob in PixelIn", MB_OK);
}

// Draws the dissolve cells that have become due since the last tick.
void inPixel(double f) {
    const std::int32_t n = truncToInt(f * dissolveCellCount);
    const double xinc = s.slideWidth * 0.01;
    const double yinc = s.slideHeight * 0.01;
    const HDC surface = s.surfaceDC;
    for (std::int32_t e = s.dissolveInCount; e < n; ++e) {
        const DissolveCell cell = dissolveOrder[static_cast<std::size_t>(e)];
        const double x = cell.column * xinc;
        const double y = cell.row * yinc;
        const BOOL copied =
            copySlideBlock(truncToInt(s.posX + x), truncToInt(s.posY + y), truncToInt(xinc + 1),
                           truncToInt(yinc + 1), x, y, xinc + 1, yinc + 1);
        if (copied || pixelInFailureShown)
            continue;
        pixelInFailureShown = true;
        reportPixelInFailure(truncToInt(x), truncToInt(y), xinc, yinc);
        // Ticks run while the box is open; if one of them ended this slide,
        // the rest of this step belongs to a slide that is gone.
        if (!s.active || s.surfaceDC != surface)
            return;
    }
    s.dissolveInCount = n;
}

// Smooth playback only: classic plays it as None.
void inCrossFade(double f) {
    drawCrossFade(f);
}

void resetPixelIn() {
    s.dissolveInCount = 0;
}

constexpr std::array<TransitionEntry, inEffectNames.size()> table{{
    {inEffectNames[0], inNone, nullptr},
    {inEffectNames[1], inZoom, nullptr},
    {inEffectNames[2], inPixel, resetPixelIn},
    {inEffectNames[3], inLeftWipe, nullptr},
    {inEffectNames[4], inCentreHorizontalWipe, nullptr},
    {inEffectNames[5], inRightWipe, nullptr},
    {inEffectNames[6], inTopWipe, nullptr},
    {inEffectNames[7], inCentreVerticalWipe, nullptr},
    {inEffectNames[8], inBottomWipe, nullptr},
    {inEffectNames[9], inHorizontalBlind, nullptr},
    {inEffectNames[10], inVerticalBlind, nullptr},
    {inEffectNames[11], inNone, nullptr, inCrossFade},
}};

}  // namespace

std::span<const TransitionEntry> inTransitions() {
    return table;
}
