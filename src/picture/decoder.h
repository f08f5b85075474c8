// JPEG pictures decoded into 8-bit bottom-up DIBs of at most 236 colours, and
// logical palettes built from such DIBs.
#pragma once

#include "platform/winapi.h"
#include "show/showfile.h"

// Decodes the JPEG file at slide.mediaPath into the slide's picture fields.
// Returns 1 on success, 0 on failure (reported as the decoder's messages).
int decodePicture(SlideRecord& slide);

// A new logical palette for an 8-bit (or smaller) DIB header followed by its
// colour table; null when the DIB has no colour table or on failure. The caller
// owns the handle.
HPALETTE makePalette(const BITMAPINFO* info);
