// The slide surface: a picture scaled once to its on-screen size in an
// off-screen bitmap (or a video opened for drawing), the slide's placement on
// the window, and the blackening and release at the slide's end.
//
// Sizes are pixels. The surface objects belong to playbackState for the life
// of one slide. Everything here runs on the window's thread.
#pragma once

#include <cstdint>

#include "show/showfile.h"

// Builds the surface of a picture slide or opens the video of a video slide and
// sets slideWidth and slideHeight. Returns 0 when the video cannot be opened
// (videoSlot is then -1), else 1; another kind gets nothing and keeps the sizes.
// Needs screenDC.
int prepareSurface(SlideRecord& slide);

// Sets startX, startY and posX, posY from the current slide's placement code
// and the sizes; a motion path that starts at top centre overrides it and
// sets motionStage 1. Runs after prepareSurface and decodeEffectNames.
void placeSlide();

// Fills the slide's rectangle at posX, posY with blackBrush.
void eraseSlide();

// Closes the video and gives back the surface and palette objects, restoring
// what they replaced. The sizes and position stay for eraseSlide.
void releaseSurface();

// min(1, CX / w, CY / h) for a w x h picture and a full-screen client area of
// CX x CY: pictures are reduced to fit the screen, never enlarged.
double fitFactor(std::int32_t width, std::int32_t height, std::int32_t fullWidth, std::int32_t fullHeight);
