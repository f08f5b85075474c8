// The kept frames of the Cross Fade, and their blending.
#include "playback/fade.h"

#include "playback/drawing.h"
#include "playback/state.h"
#include "show/effectnames.h"

namespace {

PlaybackState& s = playbackState;

// A window-sized bitmap selected into a context of the screen's.
struct FrameObjects {
    HDC& dc;
    HBITMAP& bitmap;
    HBITMAP& prior;
};

FrameObjects lastFrame() {
    return {s.fadeFromDC, s.fadeFromBitmap, s.priorFadeFromBitmap};
}
FrameObjects firstFrame() {
    return {s.fadeToDC, s.fadeToBitmap, s.priorFadeToBitmap};
}

bool makeFrame(FrameObjects frame) {
    frame.bitmap = CreateCompatibleBitmap(s.screenDC, s.areaWidth, s.areaHeight);
    frame.dc = CreateCompatibleDC(s.screenDC);
    if (!frame.bitmap || !frame.dc)
        return false;
    frame.prior = static_cast<HBITMAP>(SelectObject(frame.dc, frame.bitmap));
    return true;
}

void dropFrame(FrameObjects frame) {
    if (frame.dc && frame.prior)
        SelectObject(frame.dc, frame.prior);
    if (frame.dc)
        DeleteDC(frame.dc);
    if (frame.bitmap)
        DeleteObject(frame.bitmap);
    frame.dc = nullptr;
    frame.bitmap = nullptr;
    frame.prior = nullptr;
}

void blacken(HDC dc) {
    const RECT area{0, 0, s.areaWidth, s.areaHeight};
    FillRect(dc, &area, s.blackBrush ? s.blackBrush : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// The new slide at posX, posY on black, made at the fade's first step.
bool makeFirstFrame() {
    if (s.fadeToDC)
        return true;
    if (!makeFrame(firstFrame())) {
        dropFrame(firstFrame());
        return false;
    }
    blacken(s.fadeToDC);
    drawSlideInPlaceOn(s.fadeToDC, s.posX, s.posY);
    return true;
}

}  // namespace

void endSlideForFade(const SlideRecord& next) {
    dropFadeFrames();
    if (inEffectNames[11] != next.inEffectName || !makeFrame(lastFrame())) {
        dropFrame(lastFrame());
        // Smooth motion's resampled slide covers one more column and row.
        if (s.screenDC && s.blackBrush)
            fillBlack(s.posX, s.posY, s.posX + s.slideWidth + 1, s.posY + s.slideHeight + 1);
        return;
    }
    BitBlt(s.fadeFromDC, 0, 0, s.areaWidth, s.areaHeight, s.screenDC, 0, 0, SRCCOPY);
}

void drawCrossFade(double f) {
    if (!makeFirstFrame()) {
        drawSlideInPlace(s.posX, s.posY, 0.0f);
        return;
    }
    if (s.fadeFromDC)
        BitBlt(s.screenDC, 0, 0, s.areaWidth, s.areaHeight, s.fadeFromDC, 0, 0, SRCCOPY);
    else
        blacken(s.screenDC);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(truncToInt(255 * f)), 0};
    AlphaBlend(s.screenDC, 0, 0, s.areaWidth, s.areaHeight, s.fadeToDC, 0, 0, s.areaWidth, s.areaHeight, blend);
}

void finishCrossFade() {
    if (!s.fadeFromDC && !s.fadeToDC)
        return;
    if (s.fadeToDC)
        BitBlt(s.screenDC, 0, 0, s.areaWidth, s.areaHeight, s.fadeToDC, 0, 0, SRCCOPY);
    else
        blacken(s.screenDC);
    dropFadeFrames();
}

void dropFadeFrames() {
    dropFrame(lastFrame());
    dropFrame(firstFrame());
}
