// Placeholder until the JPEG decoder lands: no picture is decoded.
#include "picture/decoder.h"

int decodePicture(SlideRecord&) { return 0; }

HPALETTE makePalette(const BITMAPINFO*) { return nullptr; }
