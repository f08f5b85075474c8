// The surface of the slide that comes next, made ahead: while one slide plays,
// a worker thread reduces the next picture onto its surface, so that the tick
// that starts the next slide takes the finished surface instead of waiting
// for the reduction of a large photo.
//
// The window thread makes the surface's objects from the screen's context;
// the worker uses only the objects made for it and the slide's decoded
// picture, which nothing changes while the show plays.
#pragma once

#include <cstdint>

#include "show/showfile.h"

// Starts making the surface of the picture slide, width x height with
// halftone reduction when smooth, from playbackState's screenDC. Gives up a
// surface made ahead earlier and not taken.
void startNextSurface(const SlideRecord& slide, std::int32_t width, std::int32_t height, bool smooth);
// When a surface for slide of this size and reduction was started, waits for
// it and moves it into playbackState as the slide surface (true); a surface
// made for anything else, or one that could not be made, is given up (false).
bool takeNextSurface(const SlideRecord& slide, std::int32_t width, std::int32_t height, bool smooth);
// Waits for the worker and deletes what it made; nothing is left ahead.
void dropNextSurface();
