// The slide-kind table and the drawing of slide blocks, whole slides and
// black areas on the window.
#include "playback/drawing.h"

#include <array>

#include "playback/state.h"
#include "playback/surface.h"
#include "playback/video.h"

namespace {

PlaybackState& s = playbackState;

BOOL copyPictureBlock(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double sourceX,
                      double sourceY, double, double) {
    return BitBlt(s.screenDC, x, y, width, height, s.surfaceDC, truncToInt(sourceX), truncToInt(sourceY),
                  SRCCOPY);
}

void drawWholePicture(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float) {
    StretchBlt(s.screenDC, x, y, width, height, s.surfaceDC, 0, 0, s.slideWidth, s.slideHeight, SRCCOPY);
}

void drawPictureInPlace(std::int32_t x, std::int32_t y, float) {
    BitBlt(s.screenDC, x, y, s.slideWidth, s.slideHeight, s.surfaceDC, 0, 0, SRCCOPY);
}

void drawPictureInPlaceOn(HDC dc, std::int32_t x, std::int32_t y) {
    BitBlt(dc, x, y, s.slideWidth, s.slideHeight, s.surfaceDC, 0, 0, SRCCOPY);
}

void blendPictureInPlace(std::int32_t x, std::int32_t y, BYTE alpha) {
    AlphaBlend(s.screenDC, x, y, s.slideWidth, s.slideHeight, s.surfaceDC, 0, 0, s.slideWidth, s.slideHeight,
               BLENDFUNCTION{AC_SRC_OVER, 0, alpha, 0});
}

BYTE alphaOf(double fraction) {
    return static_cast<BYTE>(truncToInt(255 * fraction + 0.5));
}

bool makeResampling() {
    if (s.resampleDC)
        return true;
    s.resampleBitmap = CreateCompatibleBitmap(s.screenDC, s.slideWidth + 1, s.slideHeight + 1);
    s.resampleDC = CreateCompatibleDC(s.screenDC);
    if (!s.resampleBitmap || !s.resampleDC) {
        releaseResampling();
        return false;
    }
    s.priorResampleBitmap = static_cast<HBITMAP>(SelectObject(s.resampleDC, s.resampleBitmap));
    return true;
}

void drawPictureResampled(std::int32_t x, std::int32_t y, double subX, double subY, float) {
    const std::int32_t w = s.slideWidth, h = s.slideHeight;
    if ((subX == 0 && subY == 0) || !makeResampling()) {
        BitBlt(s.screenDC, x, y, w, h, s.surfaceDC, 0, 0, SRCCOPY);
        fillBlack(x + w, y, x + w + 1, y + h + 1);
        fillBlack(x, y + h, x + w, y + h + 1);
        return;
    }
    const RECT column{w, 0, w + 1, h + 1}, row{0, h, w + 1, h + 1};
    BitBlt(s.resampleDC, 0, 0, w, h, s.surfaceDC, 0, 0, SRCCOPY);
    FillRect(s.resampleDC, &column, s.blackBrush);
    FillRect(s.resampleDC, &row, s.blackBrush);
    AlphaBlend(s.resampleDC, 1, 0, w, h, s.surfaceDC, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, alphaOf(subX), 0});
    BitBlt(s.screenDC, x, y, w + 1, h + 1, s.resampleDC, 0, 0, SRCCOPY);
    AlphaBlend(s.screenDC, x, y + 1, w + 1, h, s.resampleDC, 0, 0, w + 1, h,
               BLENDFUNCTION{AC_SRC_OVER, 0, alphaOf(subY), 0});
}

// A video is drawn only with an open slot.
int openSlot() {
    return s.currentSlide->videoSlot;
}

BOOL copyVideoBlock(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double sourceX,
                    double sourceY, double sourceWidth, double sourceHeight) {
    if (openSlot() < 0)
        return TRUE;
    const double vs = s.videoScale;
    drawVideoFramePart(s.screenDC, x, y, width, height, truncToInt(sourceX / vs), truncToInt(sourceY / vs),
                       truncToInt(sourceWidth / vs), truncToInt(sourceHeight / vs), 0.0f, openSlot());
    return TRUE;
}

void drawWholeVideo(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float fraction) {
    if (openSlot() >= 0)
        drawVideoFrame(s.screenDC, x, y, width, height, fraction, openSlot());
}

void drawVideoInPlace(std::int32_t x, std::int32_t y, float fraction) {
    drawWholeVideo(x, y, s.slideWidth, s.slideHeight, fraction);
}

void drawVideoInPlaceOn(HDC dc, std::int32_t x, std::int32_t y) {
    if (openSlot() >= 0)
        drawVideoFrame(dc, x, y, s.slideWidth, s.slideHeight, 0.0f, openSlot());
}

void blendVideoInPlace(std::int32_t x, std::int32_t y, BYTE) {
    drawVideoInPlace(x, y, 0.0f);
}

void drawVideoResampled(std::int32_t x, std::int32_t y, double, double, float fraction) {
    drawVideoInPlace(x, y, fraction);
}

constexpr std::array<SlideKindEntry, 2> table{{
    {slideKindPicture, false, preparePictureSurface, preparePictureSurfaceAhead, releasePictureSurface, copyPictureBlock,
     drawWholePicture, drawPictureInPlace, drawPictureInPlaceOn, blendPictureInPlace, drawPictureResampled},
    {slideKindVideo, true, prepareVideoSurface, nullptr, closeVideo, copyVideoBlock, drawWholeVideo, drawVideoInPlace,
     drawVideoInPlaceOn, blendVideoInPlace, drawVideoResampled},
}};

const SlideKindEntry* currentKind() {
    return s.currentSlide ? slideKindOf(static_cast<SlideKind>(s.currentSlide->kind)) : nullptr;
}

}  // namespace

std::span<const SlideKindEntry> slideKinds() {
    return table;
}

const SlideKindEntry* slideKindOf(SlideKind kind) {
    for (const SlideKindEntry& entry : table)
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

BOOL copySlideBlock(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double sourceX,
                    double sourceY, double sourceWidth, double sourceHeight) {
    const SlideKindEntry* kind = currentKind();
    return kind ? kind->copyBlock(x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight) : TRUE;
}

void drawWholeSlide(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float fraction) {
    if (const SlideKindEntry* kind = currentKind())
        kind->drawWhole(x, y, width, height, fraction);
}

void drawSlideInPlace(std::int32_t x, std::int32_t y, float fraction) {
    if (const SlideKindEntry* kind = currentKind())
        kind->drawInPlace(x, y, fraction);
}

void drawSlideInPlaceOn(HDC dc, std::int32_t x, std::int32_t y) {
    if (const SlideKindEntry* kind = currentKind())
        kind->drawInPlaceOn(dc, x, y);
}

void blendSlideInPlace(std::int32_t x, std::int32_t y, BYTE alpha) {
    if (const SlideKindEntry* kind = currentKind())
        kind->blendInPlace(x, y, alpha);
}

void drawSlideResampled(std::int32_t x, std::int32_t y, double subX, double subY, float fraction) {
    if (const SlideKindEntry* kind = currentKind())
        kind->drawResampled(x, y, subX, subY, fraction);
}

bool slideChangesInPlace() {
    const SlideKindEntry* kind = currentKind();
    return kind && kind->changesInPlace;
}

void releaseResampling() {
    if (s.resampleDC && s.priorResampleBitmap)
        SelectObject(s.resampleDC, s.priorResampleBitmap);
    if (s.resampleDC)
        DeleteDC(s.resampleDC);
    if (s.resampleBitmap)
        DeleteObject(s.resampleBitmap);
    s.resampleDC = nullptr;
    s.resampleBitmap = nullptr;
    s.priorResampleBitmap = nullptr;
}

void fillBlack(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    const RECT area{left, top, right, bottom};
    FillRect(playbackState.screenDC, &area, playbackState.blackBrush);
}
