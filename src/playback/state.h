// PlaybackState: the one set of values describing the slide on screen, read
// and written by the sequencer, the slide surface, the motion paths and the
// transitions.
#pragma once

#include <cstdint>

#include "platform/winapi.h"
#include "show/showfile.h"

// Positions and sizes are pixels of the window's client area; times are
// milliseconds of the system tick count. The handles are owned by the slide
// on screen: the sequencer and the surface create them when it starts and give
// them back when it ends, and set them to null then. The header and the slides
// belong to the loader. Only the window's thread touches this state.
struct PlaybackState {
    HWND window;
    HDC screenDC;
    HRGN clipRegion;
    HBRUSH blackBrush;

    // The slide surface and what its selections replaced.
    HDC surfaceDC;
    HBITMAP surfaceBitmap;
    HPALETTE slidePalette;
    HPALETTE priorScreenPalette;
    HPALETTE priorSurfacePalette;
    HBITMAP priorSurfaceBitmap;

    ShowHeader* header;
    SlideRecord* firstSlide;
    SlideRecord* currentSlide;
    std::int32_t slideIndex;     // position of currentSlide, 0 for the first
    std::int32_t slidesStarted;  // 0: the next startSlide begins a new run

    std::int32_t areaWidth;
    std::int32_t areaHeight;
    double displayScale;  // client area relative to a full-screen client area
    std::int32_t slideWidth;
    std::int32_t slideHeight;
    double videoScale;  // screen pixels per video-frame pixel
    std::int32_t startX;
    std::int32_t startY;
    std::int32_t posX;
    std::int32_t posY;
    std::int32_t prevX;  // posX, posY as they were when the current tick began
    std::int32_t prevY;
    double subX;  // smooth playback: the fraction of a pixel beyond posX, posY
    double subY;

    // Effect codes: 1-based positions in the effect tables, 0 draws nothing.
    std::int32_t inEffect;
    std::int32_t motion;
    std::int32_t outEffect;
    std::int32_t motionStage;  // 1 to 4 on the Diamond and Square paths
    std::int32_t bounceDX;     // pixels per tick
    std::int32_t bounceDY;
    std::int32_t dissolveInCount;   // dissolve cells drawn by Pixel In
    std::int32_t dissolveOutCount;  // dissolve cells covered by Pixel Out
    float holdFraction;             // of the hold phase at the latest hold tick

    // Smooth playback: a path that moves by classic ticks, between the
    // position of the classic tick before (from) and after (to); the frame
    // clock, started with a run's first slide.
    std::int32_t pathStepsSlide;  // slidesStarted when the steps below began
    std::int32_t pathStepsTaken;
    std::int32_t pathFromX;
    std::int32_t pathFromY;
    std::int32_t pathToX;
    std::int32_t pathToY;
    DWORD frameClockStart;
    std::int32_t holdDrawnSlide;  // slidesStarted when the hold last drew
    bool restUntilHoldEnd;        // the hold draws nothing more: no frame till its end
    // The Cross Fade's window-sized frames (fade.h): the slide before's last
    // and the new slide's first, with the bitmaps their selections replaced.
    HDC fadeFromDC;
    HBITMAP fadeFromBitmap;
    HBITMAP priorFadeFromBitmap;
    HDC fadeToDC;
    HBITMAP fadeToBitmap;
    HBITMAP priorFadeToBitmap;
    // Smooth motion's resampled slide, one column and row larger than it.
    HDC resampleDC;
    HBITMAP resampleBitmap;
    HBITMAP priorResampleBitmap;

    std::int32_t periodMs;
    UINT_PTR timerId;
    bool active;  // ticks are acted on only while set
    std::int32_t inDurationMs;
    std::int32_t holdDurationMs;
    std::int32_t outDurationMs;
    DWORD startTick;
    DWORD inEndTick;
    DWORD holdEndTick;
    DWORD outEndTick;
};

// All zero at program start.
extern PlaybackState playbackState;
