// The surface of the slide that comes next, made ahead: while one slide plays,
// a worker thread reduces the next picture onto its surface, so that the tick
// that starts the next slide takes the finished surface instead of waiting
// for the reduction of a large photo.
//
// The window thread makes the surface's objects from the screen's context;
// the worker uses only the objects made for it and the slide's picture, whose
// rows it decodes first when they are not held (holdPictureRows) and gives back
// once they are on the surface. The window thread leaves that picture's fields
// alone until the worker is done (finishNextSurface). The surfaces of ended
// slides are deleted by the next worker too (deleteSurfaceLater).
#pragma once

#include <cstdint>

#include "show/showfile.h"

// Starts making the surface of the picture slide, width x height with
// halftone reduction when smooth, from playbackState's screenDC. Gives up a
// surface made ahead earlier and not taken.
void startNextSurface(SlideRecord& slide, std::int32_t width, std::int32_t height, bool smooth);
// Starts decoding the picture slide's rows, where no surface can be made
// ahead (a display with a palette); they stay held for the slide's start.
void startNextPicture(SlideRecord& slide);
// Waits for the worker; what it made stays for takeNextSurface.
void finishNextSurface();
// When a surface for slide of this size and reduction was started, waits for
// it and moves it into playbackState as the slide surface (true); a surface
// made for anything else, or one that could not be made, is given up (false).
bool takeNextSurface(const SlideRecord& slide, std::int32_t width, std::int32_t height, bool smooth);
// Waits for the worker and deletes what it made and every surface laid
// aside; nothing is left ahead.
void dropNextSurface();
// Deletes bitmap, a slide surface no context holds any more, on the next
// worker (or in dropNextSurface) instead of here and now.
void deleteSurfaceLater(HBITMAP bitmap);
