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

// Gives back the rows of the picture on screen, now on its surface, unless
// slide, the one that plays next, shows the same picture; then starts making
// slide's surface on a worker (nextsurface.h), so that its prepareSurface
// finds it made. Runs after the slide on screen is prepared.
void prepareSurfaceAhead(SlideRecord& slide);

// Sets startX, startY and posX, posY from the current slide's placement code
// and the sizes; a motion path that starts at top centre overrides it and
// sets motionStage 1. Runs after prepareSurface and decodeEffectNames.
void placeSlide();

// Fills the slide's rectangle at posX, posY with blackBrush.
void eraseSlide();

// Gives back what every slide kind holds (the video, the surface and palette
// objects, restoring what they replaced). The sizes and position stay for
// eraseSlide.
void releaseSurface();

// The kinds' own preparation and release, for the kind table (drawing.cpp):
// a picture scaled once into the slide surface, or taken as made ahead; a
// video opened for drawing (0 when it cannot be opened, videoSlot then -1).
int preparePictureSurface(SlideRecord& slide);
void preparePictureSurfaceAhead(SlideRecord& slide);
void releasePictureSurface();
int prepareVideoSurface(SlideRecord& slide);

// min(1, CX / w, CY / h) for a w x h picture and a full-screen client area of
// CX x CY: pictures are reduced to fit the screen, never enlarged.
double fitFactor(std::int32_t width, std::int32_t height, std::int32_t fullWidth, std::int32_t fullHeight);
