// The software GDI's objects: drawing contexts, bitmaps, brushes, regions and
// palettes as real objects, with Windows' rules for selecting and deleting
// them, the stock objects and the device's capabilities.
#include "platform/linux/gdi/objects.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

namespace platform {

// Screen size and refresh rate as GetDeviceCaps reports them.
ScreenMetrics metrics;

// One counter serves all surfaces, so no two calls return the same number, even on different
// threads. The first is 1.
std::uint64_t newSurfaceVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Sets the size and makes every pixel black. Width and height are stored before the allocation, so
// if that throws, the size no longer matches the pixels.
void Surface::resize(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    pixels.assign(static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight), 0u);
    dirty = {0, 0, 0, 0};
    version = newSurfaceVersion();
}

// Unlike resize, this does not blacken the pixels: going from 100 by 50 to 50 by 100 keeps the
// buffer and its old values. The caller must overwrite them or, as createBitmap does, mark them as
// pending black.
void Surface::reshape(int newWidth, int newHeight) {
    width = newWidth;
    height = newHeight;
    const std::size_t count = static_cast<std::size_t>(newWidth) * static_cast<std::size_t>(newHeight);
    if (pixels.size() != count) {
        // Shrinking keeps the old capacity; a new buffer is sized exactly.
        PixelVector fresh;
        fresh.resize(count);
        pixels.swap(fresh);
    }
    dirty = {0, 0, 0, 0};
    version = newSurfaceVersion();
}

// Grows one bounding rectangle around all changes. Marking 0,0,10,10 and then 20,20,30,30 gives
// 0,0,30,30. An empty area changes neither the rectangle nor the version.
void Surface::markDirty(const RECT& area) {
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    version = newSurfaceVersion();
    // An empty rectangle is replaced, not merged, since its zeros would stretch the result to the
    // top left corner.
    if (dirty.left >= dirty.right || dirty.top >= dirty.bottom) {
        dirty = area;
        return;
    }
    dirty.left = std::min(dirty.left, area.left);
    dirty.top = std::min(dirty.top, area.top);
    dirty.right = std::max(dirty.right, area.right);
    dirty.bottom = std::max(dirty.bottom, area.bottom);
}

namespace {

// Never destroyed: as on Windows, objects a program still holds at its end
// (the show's palettes) are the system's to reclaim, and stay reachable here
// for the leak checker. gdiObjectCounts is the check for objects a program
// loses while it runs.
std::unordered_set<const GdiObject*>& liveObjects() {
    static auto& objects = *new std::unordered_set<const GdiObject*>;
    return objects;
}

// Guards the table and the selection counts, which the stock objects share
// between contexts on different threads. Recursive: deselecting may destroy.
using ObjectLock = std::lock_guard<std::recursive_mutex>;
std::recursive_mutex& objectTable() {
    static auto& lock = *new std::recursive_mutex;
    return lock;
}

// Turns a handle into an object, or null. The handle's address is looked up before anything is
// read through it, so a stale or made-up handle is not dereferenced. The table holds GdiObject
// addresses, which is why creators cast to GdiObject before making a handle. The lock ends with
// the call, so the pointer is good only until the object is destroyed. T must be the type that
// belongs to kind.
template <class T>
T* live(const void* handle, ObjectKind kind) {
    auto* object = static_cast<const GdiObject*>(handle);
    const ObjectLock hold(objectTable());
    if (!handle || !liveObjects().count(object) || object->kind != kind)
        return nullptr;
    return static_cast<T*>(const_cast<GdiObject*>(object));
}

// As live, but for callers that accept several kinds and look at the kind themselves.
GdiObject* liveAny(const void* handle) {
    auto* object = static_cast<const GdiObject*>(handle);
    const ObjectLock hold(objectTable());
    if (!handle || !liveObjects().count(object))
        return nullptr;
    return const_cast<GdiObject*>(object);
}

// Enters the object in the table, and from then on its handle is accepted. Call it once the object
// is fully set up.
template <class T>
T* track(T* object) {
    const ObjectLock hold(objectTable());
    liveObjects().insert(object);
    return object;
}

// Takes the object out of the table before freeing it, so that no lookup can return freed memory.
// It does not look at the selection count; that is up to the caller.
void destroy(GdiObject* object) {
    {
        const ObjectLock hold(objectTable());
        liveObjects().erase(object);
    }
    delete object;
}

void select(GdiObject* object) {
    const ObjectLock hold(objectTable());
    if (object)
        ++object->selections;
}

// Undoes one select. If DeleteObject was called while the object was selected, the last deselect
// carries out the deletion, so the pointer must not be used after this call.
void deselect(GdiObject* object) {
    if (!object)
        return;
    const ObjectLock hold(objectTable());
    --object->selections;
    if (object->selections == 0 && object->deletePending && !object->stock)
        destroy(object);
}

// A COLORREF keeps red in its lowest byte and a surface pixel keeps blue there, so RGB(255, 0, 0),
// which is 0x0000FF, becomes 0xFF0000.
std::uint32_t pixelOf(COLORREF colour) {
    return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

// Creates each brush at its first use, under the lock so that two threads cannot both create it.
// The index must be 0 to 5 and is not checked here; GetStockObject does that.
Brush* stockBrush(int index) {
    const ObjectLock hold(objectTable());
    static Brush* brushes[6] = {};
    static const COLORREF colours[6] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                        RGB(64, 64, 64),    RGB(0, 0, 0),       RGB(0, 0, 0)};
    if (!brushes[index]) {
        auto* brush = new Brush;
        brush->stock = true;
        brush->pixel = pixelOf(colours[index]);
        brush->hollow = index == NULL_BRUSH;
        brushes[index] = track(brush);
    }
    return brushes[index];
}

Palette* defaultPalette() {
    const ObjectLock hold(objectTable());
    static Palette* palette = nullptr;
    if (!palette) {
        static const BYTE colours[20][3] = {
            {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
            {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
            {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
            {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        palette = new Palette;
        palette->stock = true;
        for (const auto& c : colours)
            palette->entries.push_back({c[0], c[1], c[2], 0});
        track(palette);
    }
    return palette;
}

// A single black pixel, shared by the memory contexts that have no other bitmap selected.
Bitmap* defaultBitmap() {
    const ObjectLock hold(objectTable());
    static Bitmap* bitmap = nullptr;
    if (!bitmap) {
        bitmap = new Bitmap;
        bitmap->stock = true;
        bitmap->surface.resize(1, 1);
        track(bitmap);
    }
    return bitmap;
}

// Returns a context that is not yet in the table: the caller sets its frame or bitmap and then
// tracks it. The brush and palette are counted as selected, to match the deselects when the
// context goes.
Dc* newDc() {
    auto* dc = new Dc;
    dc->brush = stockBrush(WHITE_BRUSH);
    dc->palette = defaultPalette();
    select(dc->brush);
    select(dc->palette);
    return dc;
}

}  // namespace

// The context draws straight into the frame and does not own it, so the frame must outlive the
// context.
Dc* createWindowDc(Surface* frame) {
    Dc* dc = newDc();
    dc->windowFrame = frame;
    return track(dc);
}

// There is no bitmap to deselect, as SelectObject refuses bitmaps for a window's context. DeleteDC
// refuses these contexts, which makes this the way to remove one.
void destroyWindowDc(Dc* dc) {
    if (!dc)
        return;
    deselect(dc->brush);
    deselect(dc->palette);
    destroy(dc);
}

Dc* liveDc(HDC dc) {
    return live<Dc>(dc, ObjectKind::dc);
}

Brush* liveBrush(HBRUSH brush) {
    return live<Brush>(brush, ObjectKind::brush);
}

// Returns null when memory runs out. The pixels are not cleared here: blackPending puts that off
// until the surface is first used, and a drawing call that covers the whole bitmap saves the work
// altogether.
Bitmap* createBitmap(int width, int height) {
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap)
        return nullptr;
    try {
        bitmap->surface.reshape(width, height);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    bitmap->blackPending = true;
    return track(bitmap);
}

// Takes over the image's pixels by moving them, so the caller's surface should not be used
// afterwards.
Bitmap* createBitmapOf(Surface&& image) {
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap)
        return nullptr;
    bitmap->surface = std::move(image);
    return track(bitmap);
}

// Carries out a postponed clear, once. The version changes too, because the pixels a reader would
// see have changed.
Surface& clearedSurface(Bitmap& bitmap) {
    if (bitmap.blackPending) {
        std::fill(bitmap.surface.pixels.begin(), bitmap.surface.pixels.end(), 0u);
        bitmap.surface.version = newSurfaceVersion();
        bitmap.blackPending = false;
    }
    return bitmap.surface;
}

// The empty rectangle cannot cover a surface that has pixels, so a pending clear is always done
// and the result can be read.
Surface* dcSurface(Dc* dc) {
    return dcSurfaceToWrite(dc, {0, 0, 0, 0});
}

// The caller promises to write every pixel of the given rectangle. If that covers the whole
// bitmap, the pending clear is dropped, and any pixel then left out would show whatever the buffer
// held. A window's frame has no pending clear.
Surface* dcSurfaceToWrite(Dc* dc, const RECT& written) {
    if (dc->windowFrame)
        return dc->windowFrame;
    Bitmap* bitmap = dc->bitmap ? dc->bitmap : defaultBitmap();
    const Surface& surface = bitmap->surface;
    if (written.left <= 0 && written.top <= 0 && written.right >= surface.width &&
        written.bottom >= surface.height)
        bitmap->blackPending = false;
    return &clearedSurface(*bitmap);
}

// Needs the surface's size alone, so it reads the surface directly and does not set off a pending
// clear. Callers rely on that to let dcSurfaceToWrite skip it later.
RECT drawBounds(const Dc* dc) {
    const Surface& surface =
        dc->windowFrame ? *dc->windowFrame : (dc->bitmap ? dc->bitmap : defaultBitmap())->surface;
    RECT bounds{0, 0, surface.width, surface.height};
    if (dc->clipped)
        bounds = intersect(bounds, dc->clip);
    return bounds;
}

ObjectTally countGdiObjects() {
    ObjectTally counts;
    const ObjectLock hold(objectTable());
    for (const GdiObject* object : liveObjects()) {
        // Stock objects live for the whole run and window contexts belong to their windows, so
        // neither counts as something the program created and may lose.
        if (object->stock)
            continue;
        switch (object->kind) {
            case ObjectKind::dc:
                if (!static_cast<const Dc*>(object)->windowFrame)
                    ++counts.dcs;
                break;
            case ObjectKind::bitmap:
                ++counts.bitmaps;
                break;
            case ObjectKind::brush:
                ++counts.brushes;
                break;
            case ObjectKind::region:
                ++counts.regions;
                break;
            case ObjectKind::palette:
                ++counts.palettes;
                break;
        }
    }
    return counts;
}

}  // namespace platform

using namespace platform;

HDC WINAPI CreateCompatibleDC(HDC dc) {
    // The given context is checked but otherwise unused, since all bitmaps share one format. Null
    // is accepted.
    if (dc && !liveDc(dc))
        return nullptr;
    Dc* memory = newDc();
    memory->bitmap = defaultBitmap();
    select(memory->bitmap);
    return reinterpret_cast<HDC>(static_cast<GdiObject*>(track(memory)));
}

BOOL WINAPI DeleteDC(HDC handle) {
    const ObjectLock hold(objectTable());
    Dc* dc = liveDc(handle);
    if (!dc || dc->windowFrame)
        return FALSE;
    // The lock is held to the end, so no other thread can find the context half dismantled. The
    // deselects may destroy objects whose deletion was waiting for this context.
    liveObjects().erase(dc);
    deselect(dc->bitmap);
    deselect(dc->brush);
    deselect(dc->palette);
    delete dc;
    return TRUE;
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (dc && !liveDc(dc))
        return nullptr;
    if (width < 0 || height < 0)
        return nullptr;
    // An empty size yields the shared one-pixel stock bitmap, not null. DeleteObject on it
    // succeeds without effect, so callers need no special case.
    if (width == 0 || height == 0)
        return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(defaultBitmap()));
    // Widened before multiplying, since two ints can overflow.
    if (static_cast<long long>(width) * height > maximumPixels)
        return nullptr;
    return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(createBitmap(width, height)));
}

HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
    const ObjectLock hold(objectTable());
    Dc* dc = liveDc(handle);
    GdiObject* item = liveAny(object);
    if (!dc || !item)
        return nullptr;
    switch (item->kind) {
        case ObjectKind::bitmap: {
            auto* bitmap = static_cast<Bitmap*>(item);
            if (dc->windowFrame || item->deletePending)
                return nullptr;
            // A bitmap can be in one context at a time. Selecting it again into the context that
            // already holds it is allowed, and the stock bitmap is exempt because many contexts
            // share it.
            if (!bitmap->stock && bitmap->selections > 0 && dc->bitmap != bitmap)
                return nullptr;
            Bitmap* previous = dc->bitmap;
            // The new bitmap is counted before the old one is released, so reselecting the same
            // bitmap takes its count from 1 to 2 and back without touching 0.
            select(bitmap);
            dc->bitmap = bitmap;
            GdiObject* previousObject = previous;
            // If the previous bitmap was waiting for deletion it is destroyed here, and the handle
            // returned is then no longer live.
            deselect(previous);
            return previousObject;
        }
        case ObjectKind::brush: {
            if (item->deletePending)
                return nullptr;
            Brush* previous = dc->brush;
            select(item);
            dc->brush = static_cast<Brush*>(item);
            GdiObject* previousObject = previous;
            deselect(previous);
            return previousObject;
        }
        case ObjectKind::region:
            // For a region the result is not the previous object but the region's complexity as a
            // number, cast to a handle.
            return reinterpret_cast<HGDIOBJ>(
                static_cast<std::intptr_t>(SelectClipRgn(handle, reinterpret_cast<HRGN>(object))));
        // Palettes go through SelectPalette instead, and a context cannot be selected at all.
        case ObjectKind::palette:
        case ObjectKind::dc:
            return nullptr;
    }
    return nullptr;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    const ObjectLock hold(objectTable());
    GdiObject* item = liveAny(object);
    if (!item || item->kind == ObjectKind::dc)
        return FALSE;
    // Deleting a stock object reports success and leaves it in place for its other users.
    if (item->stock)
        return TRUE;
    // A selected object stays usable in the contexts that hold it, but it can no longer be newly
    // selected. The last deselect frees it.
    if (item->selections > 0) {
        item->deletePending = true;
        return TRUE;
    }
    destroy(item);
    return TRUE;
}

HGDIOBJ WINAPI GetStockObject(int index) {
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return static_cast<GdiObject*>(stockBrush(index));
    if (index == DEFAULT_PALETTE)
        return static_cast<GdiObject*>(defaultPalette());
    return nullptr;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF colour) {
    auto* brush = new Brush;
    brush->pixel = pixelOf(colour);
    return reinterpret_cast<HBRUSH>(static_cast<GdiObject*>(track(brush)));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
    if (!rect)
        return nullptr;
    auto* region = new Region;
    RECT r{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
           std::max(rect->left, rect->right), std::max(rect->top, rect->bottom)};
    // Reversed corners are put in order first, so 10,10,2,2 becomes 2,2,10,10. A rectangle without
    // area is stored as all zeros.
    region->rect = isEmpty(r) ? RECT{0, 0, 0, 0} : r;
    return reinterpret_cast<HRGN>(static_cast<GdiObject*>(track(region)));
}

int WINAPI SelectClipRgn(HDC handle, HRGN regionHandle) {
    Dc* dc = liveDc(handle);
    if (!dc)
        return ERROR;
    // A null region removes the clip, so drawing reaches the whole surface again.
    if (!regionHandle) {
        dc->clipped = false;
        return SIMPLEREGION;
    }
    Region* region = live<Region>(regionHandle, ObjectKind::region);
    if (!region)
        return ERROR;
    dc->clipped = true;
    // The rectangle is copied and no selection is counted, so the program may delete the region at
    // once without changing the clip.
    dc->clip = region->rect;
    return isEmpty(region->rect) ? NULLREGION : SIMPLEREGION;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    (void)dc;
    switch (index) {
        case NUMCOLORS:
            // Windows reports -1 for devices with more than 256 colours, and 0 below for the size
            // of a system palette that does not exist.
            return -1;
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case HORZRES:
            return metrics.screenWidth;
        case VERTRES:
            return metrics.screenHeight;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
        case SIZEPALETTE:
            return 0;
        case VREFRESH:
            return metrics.refreshRate;
        default:
            return 0;
    }
}

HPALETTE WINAPI CreatePalette(const LOGPALETTE* logical) {
    if (!logical || logical->palVersion != 0x300 || logical->palNumEntries == 0)
        return nullptr;
    auto* palette = new Palette;
    // The entries are read as one run starting at palPalEntry, so the caller's block must really
    // hold palNumEntries of them.
    palette->entries.assign(logical->palPalEntry, logical->palPalEntry + logical->palNumEntries);
    return reinterpret_cast<HPALETTE>(static_cast<GdiObject*>(track(palette)));
}

UINT WINAPI GetPaletteEntries(HPALETTE paletteHandle, UINT start, UINT count, PALETTEENTRY* entries) {
    Palette* palette = live<Palette>(paletteHandle, ObjectKind::palette);
    if (!palette)
        return 0;
    const UINT size = static_cast<UINT>(palette->entries.size());
    // Without a buffer the call asks for the palette's size, and start and count play no part.
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    // The check above keeps start below size, so the unsigned subtraction cannot wrap. With 256
    // entries, start 250 and count 10, six are copied.
    count = std::min(count, size - start);
    std::copy_n(palette->entries.begin() + start, count, entries);
    return count;
}

HPALETTE WINAPI SelectPalette(HDC handle, HPALETTE paletteHandle, BOOL forceBackground) {
    (void)forceBackground;
    const ObjectLock hold(objectTable());
    Dc* dc = liveDc(handle);
    Palette* palette = live<Palette>(paletteHandle, ObjectKind::palette);
    if (!dc || !palette || palette->deletePending)
        return nullptr;
    Palette* previous = dc->palette;
    // Unlike a bitmap, a palette may be selected into several contexts at once; the count keeps it
    // alive until the last one lets go.
    select(palette);
    dc->palette = palette;
    GdiObject* previousObject = previous;
    deselect(previous);
    return reinterpret_cast<HPALETTE>(previousObject);
}

UINT WINAPI RealizePalette(HDC handle) {
    // A true-colour display has no system palette to map entries into.
    return liveDc(handle) ? 0 : GDI_ERROR;
}

// Only tells whether the handle is a live palette or brush; the object itself is not changed.
BOOL WINAPI UnrealizeObject(HGDIOBJ object) {
    GdiObject* item = liveAny(object);
    return item && (item->kind == ObjectKind::palette || item->kind == ObjectKind::brush) ? TRUE : FALSE;
}

int WINAPI SetStretchBltMode(HDC handle, int mode) {
    Dc* dc = liveDc(handle);
    // Valid modes run from 1 to 4, so a return of 0 can stand for failure.
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    const int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int WINAPI GetStretchBltMode(HDC handle) {
    Dc* dc = liveDc(handle);
    return dc ? dc->stretchMode : 0;
}
