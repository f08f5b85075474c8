// The GDI's scaled copy, shared by the blits (drawing.cpp) and the DIB
// functions (dib.cpp).
#pragma once

#include "platform/linux/gdi/objects.h"

namespace platform {

// Copies the source block to the context's block of the given size: clipped
// to the context's bounds and to the source, mapped as Windows maps a
// stretch (negative sizes mirror), by the context's stretch mode.
BOOL scaledCopy(Dc* dc, int x, int y, int width, int height, const Surface& source, int sourceX, int sourceY,
                int sourceWidth, int sourceHeight);

}  // namespace platform
