// The software GDI's objects as the other files of the GDI and the window side
// see them: frame buffers, drawing contexts, bitmaps, brushes, regions and
// palettes, all implemented in objects.cpp. The object table and the stock
// objects may be used from any thread; every other object is used by one
// thread at a time (a slide's surface is scaled on a worker while the window
// thread draws elsewhere).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/linux/gdi/gdi.h"
#include "platform/linux/gdi/pixelpool.h"

namespace platform {

inline bool isEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// The common part of two rectangles, {0, 0, 0, 0} when they do not meet.
inline RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (isEmpty(r))
        return {0, 0, 0, 0};
    return r;
}

// A number no surface has had yet (see Surface::version).
std::uint64_t newSurfaceVersion();

// A frame buffer of 0x00RRGGBB pixels, rows top-down, stride equal to width.
// dirty is the union of what was drawn since the display last showed it.
struct Surface {
    int width = 0;
    int height = 0;
    PixelVector pixels;
    RECT dirty{0, 0, 0, 0};
    // New with the surface and with every change of its pixels (markDirty,
    // resize, reshape; a lazily cleared bitmap when it is cleared), so a block
    // copied here is known to be unchanged while both versions stay.
    std::uint64_t version = newSurfaceVersion();
    // The last block copied here from another surface (copyPixels), with both
    // surfaces' versions as they were after it.
    struct Copy {
        const Surface* source = nullptr;
        std::uint64_t sourceVersion = 0;
        std::uint64_t version = 0;
        int x = 0, y = 0, sourceX = 0, sourceY = 0, width = 0, height = 0;
        bool operator==(const Copy&) const = default;
    } lastCopy;

    // A black surface of the new size.
    void resize(int newWidth, int newHeight);
    // A surface of the new size whose pixels are left as they come, for a
    // caller that writes every one of them.
    void reshape(int newWidth, int newHeight);
    std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint32_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
    void markDirty(const RECT& area);
};

enum class ObjectKind { dc, bitmap, brush, region, palette };

// Every GDI object starts with this. A selected object that is deleted stays
// alive until it is deselected, as Windows does; stock objects never die.
struct GdiObject {
    ObjectKind kind;
    bool stock = false;
    int selections = 0;
    bool deletePending = false;
    explicit GdiObject(ObjectKind k) : kind(k) {}
    virtual ~GdiObject() = default;
};

// A new bitmap is black. Its pixels are cleared only when first used, and
// not at all when the first drawing on it covers every one of them (as the
// scaled copy that fills a slide's surface does): until then blackPending.
struct Bitmap : GdiObject {
    Surface surface;
    bool blackPending = false;
    Bitmap() : GdiObject(ObjectKind::bitmap) {}
};

struct Brush : GdiObject {
    std::uint32_t pixel = 0;  // 0x00RRGGBB
    bool hollow = false;
    Brush() : GdiObject(ObjectKind::brush) {}
};

struct Region : GdiObject {
    RECT rect{0, 0, 0, 0};  // normalised; empty when it has no area
    Region() : GdiObject(ObjectKind::region) {}
};

struct Palette : GdiObject {
    std::vector<PALETTEENTRY> entries;
    Palette() : GdiObject(ObjectKind::palette) {}
};

struct Dc : GdiObject {
    Surface* windowFrame = nullptr;  // a window's own context; otherwise a memory context
    Bitmap* bitmap = nullptr;
    Brush* brush = nullptr;
    Palette* palette = nullptr;
    bool clipped = false;
    RECT clip{0, 0, 0, 0};
    int stretchMode = BLACKONWHITE;
    Dc() : GdiObject(ObjectKind::dc) {}
};

// The largest bitmap or DIB the GDI makes or reads, in pixels.
constexpr long long maximumPixels = 1ll << 28;

// A window's own drawing context on the window's frame, made and destroyed
// with the window.
Dc* createWindowDc(Surface* frame);
void destroyWindowDc(Dc* dc);
Dc* liveDc(HDC dc);
Brush* liveBrush(HBRUSH brush);
// A new, black bitmap of the given size, or null when it cannot be made.
Bitmap* createBitmap(int width, int height);
// A new bitmap that takes over the pixels of image.
Bitmap* createBitmapOf(Surface&& image);
// The bitmap's pixels, cleared first if they are still to be.
Surface& clearedSurface(Bitmap& bitmap);
// The frame buffer a context draws on (the window's or the selected bitmap's).
Surface* dcSurface(Dc* dc);
// The same, for a drawing that writes every pixel of written: a bitmap that
// is still to be cleared is not cleared when written is the whole of it.
Surface* dcSurfaceToWrite(Dc* dc, const RECT& written);
// Where drawing on the context may land: its surface, cut by the clip region.
RECT drawBounds(const Dc* dc);

// Live objects by kind, stock objects left out; dcs counts memory contexts only.
struct ObjectTally {
    int dcs = 0;
    int bitmaps = 0;
    int brushes = 0;
    int regions = 0;
    int palettes = 0;
};
ObjectTally countGdiObjects();

// The screen's size for GetDeviceCaps and GetSystemMetrics: set by the display
// that shows the windows, or by the headless display.
struct ScreenMetrics {
    int screenWidth = 1024;
    int screenHeight = 768;
    int fullScreenWidth = 1024;
    int fullScreenHeight = 768;
    int refreshRate = 0;  // frames a second, 0 where the display does not say
};
extern ScreenMetrics metrics;

}  // namespace platform
