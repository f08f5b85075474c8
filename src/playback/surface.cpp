// Slide surface preparation, placement, erasing and release.
#include "playback/surface.h"

#include <algorithm>

#include "picture/decoder.h"
#include "playback/drawing.h"
#include "playback/effects.h"
#include "playback/nextsurface.h"
#include "playback/state.h"
#include "playback/video.h"

namespace {

bool paletteDisplay() {
    return GetDeviceCaps(playbackState.screenDC, NUMCOLORS) != -1;
}

// The picture's size on screen: reduced to fit a full screen, then scaled
// with the window.
void fittedSize(const SlideRecord& slide, std::int32_t& width, std::int32_t& height) {
    const std::int32_t w = slide.pictureHeader.biWidth;
    const std::int32_t h = slide.pictureHeader.biHeight;
    const double fit = fitFactor(w, h, GetSystemMetrics(SM_CXFULLSCREEN), GetSystemMetrics(SM_CYFULLSCREEN));
    width = truncToInt(fit * playbackState.displayScale * w);
    height = truncToInt(fit * playbackState.displayScale * h);
}

bool smoothReduction() {
    return playbackState.header && playbackState.header->smoothScaling;
}

}  // namespace

int preparePictureSurface(SlideRecord& slide) {
    PlaybackState& s = playbackState;
    // The worker may still be writing the picture's fields.
    finishNextSurface();
    SlideRecord& picture = pictureSource(slide);
    fittedSize(picture, s.slideWidth, s.slideHeight);
    const bool palettes = paletteDisplay();
    if (takeNextSurface(slide, s.slideWidth, s.slideHeight, smoothReduction()))
        return 1;
    holdPictureRows(picture);
    if (palettes) {
        s.slidePalette = makePalette(pictureInfo(picture));
        s.priorScreenPalette = SelectPalette(s.screenDC, s.slidePalette, FALSE);
        if (s.priorScreenPalette)
            RealizePalette(s.screenDC);
    }

    HBITMAP bitmap = CreateDIBitmap(s.screenDC, &picture.pictureHeader, CBM_INIT, picture.pixels,
                                    pictureInfo(picture), DIB_RGB_COLORS);
    HDC pictureDC = CreateCompatibleDC(s.screenDC);
    HGDIOBJ pictureDCBitmap = SelectObject(pictureDC, bitmap);

    s.surfaceBitmap = CreateCompatibleBitmap(s.screenDC, s.slideWidth, s.slideHeight);
    s.surfaceDC = CreateCompatibleDC(s.screenDC);
    if (palettes) {
        s.priorSurfacePalette = SelectPalette(s.surfaceDC, s.slidePalette, FALSE);
        if (s.priorSurfacePalette) {
            UnrealizeObject(s.slidePalette);
            RealizePalette(s.surfaceDC);
        }
    }
    s.priorSurfaceBitmap = static_cast<HBITMAP>(SelectObject(s.surfaceDC, s.surfaceBitmap));
    if (smoothReduction())
        SetStretchBltMode(s.surfaceDC, HALFTONE);
    StretchBlt(s.surfaceDC, 0, 0, s.slideWidth, s.slideHeight, pictureDC, 0, 0, picture.pictureHeader.biWidth,
               picture.pictureHeader.biHeight, SRCCOPY);

    // The picture-size bitmap is selected out before its context goes, so
    // that it is never deleted while selected.
    SelectObject(pictureDC, pictureDCBitmap);
    DeleteDC(pictureDC);
    DeleteObject(bitmap);
    return 1;
}

// A display with a palette prepares every picture at its start, when the
// palette is selected and realised: only the rows are decoded ahead.
void preparePictureSurfaceAhead(SlideRecord& slide) {
    if (paletteDisplay()) {
        startNextPicture(slide);
        return;
    }
    std::int32_t width = 0, height = 0;
    fittedSize(pictureSource(slide), width, height);
    startNextSurface(slide, width, height, smoothReduction());
}

int prepareVideoSurface(SlideRecord& slide) {
    PlaybackState& s = playbackState;
    slide.videoSlot = openVideo(slide.mediaPath);
    if (slide.videoSlot == -1)
        return 0;
    openVideoStream(slide.videoSlot);
    s.slideWidth = truncToInt(videoFrameWidth(slide.videoSlot) * s.displayScale);
    s.slideHeight = truncToInt(videoFrameHeight(slide.videoSlot) * s.displayScale);
    s.videoScale = s.displayScale;
    return 1;
}

double fitFactor(std::int32_t width, std::int32_t height, std::int32_t fullWidth, std::int32_t fullHeight) {
    double fit = 1.0;
    if (width > fullWidth)
        fit = std::min(fit, static_cast<double>(fullWidth) / width);
    if (height > fullHeight)
        fit = std::min(fit, static_cast<double>(fullHeight) / height);
    return fit;
}

int prepareSurface(SlideRecord& slide) {
    const SlideKindEntry* kind = slideKindOf(static_cast<SlideKind>(slide.kind));
    return kind ? kind->prepare(slide) : 1;
}

void prepareSurfaceAhead(SlideRecord& slide) {
    // The picture on screen is on its surface: its rows go, unless they are
    // what comes next. A worker another player started may be at them.
    finishNextSurface();
    SlideRecord* current = playbackState.currentSlide;
    if (current && &pictureSource(slide) != &pictureSource(*current))
        releasePictureRows(*current);
    const SlideKindEntry* kind = slideKindOf(static_cast<SlideKind>(slide.kind));
    if (kind && kind->prepareAhead)
        kind->prepareAhead(slide);
}

void placeSlide() {
    PlaybackState& s = playbackState;
    const std::int32_t dx = s.areaWidth - s.slideWidth;
    const std::int32_t dy = s.areaHeight - s.slideHeight;
    switch (s.currentSlide->placement) {
        case 1:
            s.startX = 0, s.startY = 0;
            break;
        case 2:
            s.startX = half(dx), s.startY = 0;
            break;
        case 3:
            s.startX = dx, s.startY = 0;
            break;
        case 4:
            s.startX = 0, s.startY = half(dy);
            break;
        case 6:
            s.startX = dx, s.startY = half(dy);
            break;
        case 7:
            s.startX = 0, s.startY = dy;
            break;
        case 8:
            s.startX = half(dx), s.startY = dy;
            break;
        case 9:
            s.startX = dx, s.startY = dy;
            break;
        default:
            s.startX = half(dx), s.startY = half(dy);
            break;
    }
    const MotionEntry* path = motionPath(s.motion);
    if (path && path->startsAtTopCentre) {
        s.motionStage = 1;
        s.startX = half(dx);
        s.startY = 0;
    }
    s.posX = s.startX;
    s.posY = s.startY;
}

void eraseSlide() {
    const PlaybackState& s = playbackState;
    if (!s.screenDC || !s.blackBrush)
        return;
    fillBlack(s.posX, s.posY, s.posX + s.slideWidth, s.posY + s.slideHeight);
}

void releaseSurface() {
    for (const SlideKindEntry& kind : slideKinds())
        kind.release();
}

void releasePictureSurface() {
    PlaybackState& s = playbackState;
    if (s.surfaceDC) {
        SelectObject(s.surfaceDC, s.priorSurfaceBitmap);
        if (s.priorSurfacePalette)
            SelectPalette(s.surfaceDC, s.priorSurfacePalette, FALSE);
    }
    if (s.priorScreenPalette)
        SelectPalette(s.screenDC, s.priorScreenPalette, FALSE);
    if (s.surfaceBitmap)
        deleteSurfaceLater(s.surfaceBitmap);
    if (s.slidePalette)
        DeleteObject(s.slidePalette);
    if (s.surfaceDC)
        DeleteDC(s.surfaceDC);
    s.surfaceDC = nullptr;
    s.surfaceBitmap = nullptr;
    s.slidePalette = nullptr;
    s.priorScreenPalette = nullptr;
    s.priorSurfacePalette = nullptr;
    s.priorSurfaceBitmap = nullptr;
}
