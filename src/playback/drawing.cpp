// Drawing of slide blocks, whole slides and black areas on the window.
#include "playback/drawing.h"

#include "playback/state.h"
#include "playback/video.h"

bool pictureSlide() {
    return playbackState.currentSlide && playbackState.currentSlide->kind == slideKindPicture;
}

bool videoSlideOpen() {
    return playbackState.currentSlide && playbackState.currentSlide->kind == slideKindVideo &&
           playbackState.currentSlide->videoSlot >= 0;
}

BOOL copySlideBlock(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, double sourceX,
                    double sourceY, double sourceWidth, double sourceHeight) {
    const PlaybackState& s = playbackState;
    if (pictureSlide()) {
        return BitBlt(s.screenDC, x, y, width, height, s.surfaceDC, truncToInt(sourceX), truncToInt(sourceY),
                      SRCCOPY);
    }
    if (videoSlideOpen()) {
        const double vs = s.videoScale;
        drawVideoFramePart(s.screenDC, x, y, width, height, truncToInt(sourceX / vs),
                           truncToInt(sourceY / vs), truncToInt(sourceWidth / vs),
                           truncToInt(sourceHeight / vs), 0.0f, s.currentSlide->videoSlot);
    }
    return TRUE;
}

void drawWholeSlide(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, float fraction) {
    const PlaybackState& s = playbackState;
    if (pictureSlide()) {
        StretchBlt(s.screenDC, x, y, width, height, s.surfaceDC, 0, 0, s.slideWidth, s.slideHeight, SRCCOPY);
    } else if (videoSlideOpen()) {
        drawVideoFrame(s.screenDC, x, y, width, height, fraction, s.currentSlide->videoSlot);
    }
}

void fillBlack(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    const RECT area{left, top, right, bottom};
    FillRect(playbackState.screenDC, &area, playbackState.blackBrush);
}
