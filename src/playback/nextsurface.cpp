// The next slide's surface, reduced ahead on a worker thread.
#include "playback/nextsurface.h"

#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "picture/decoder.h"
#include "playback/state.h"

namespace {

struct NextSurface {
    SlideRecord* slide = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool smooth = false;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HBITMAP priorBitmap = nullptr;
    HDC pictureDC = nullptr;
    bool made = false;  // written by the worker, read after it is joined
    std::thread worker;
};

// Never destroyed, so that a program ending with a surface still being made
// does not end on a joinable thread.
NextSurface& next = *new NextSurface;

// Surfaces of slides that have ended, left to the next worker to delete: the
// pages of a large bitmap take a while to give back, and the tick that starts
// a slide has no time to spare. Window thread only; never destroyed, as next.
std::vector<HBITMAP>& laidAside = *new std::vector<HBITMAP>;

void deleteBitmaps(const std::vector<HBITMAP>& bitmaps) {
    for (HBITMAP bitmap : bitmaps)
        DeleteObject(bitmap);
}

// The surfaces laid aside so far, for a worker about to start.
std::vector<HBITMAP> takeLaidAside() {
    std::vector<HBITMAP> taken;
    taken.swap(laidAside);
    return taken;
}

// The worker: the picture's rows are had, the picture becomes a bitmap like
// the surface's own and is reduced onto the surface, then given back, and so
// are rows decoded for it alone. The surface's context is the reference for
// the bitmap's format, so the screen's context stays the window thread's alone.
void reduceOntoSurface(NextSurface& n, SlideRecord& slide) {
    SlideRecord& source = pictureSource(slide);
    const bool held = source.pixels != nullptr;
    holdPictureRows(source);
    HBITMAP picture = CreateDIBitmap(n.dc, &source.pictureHeader, CBM_INIT, source.pixels,
                                     pictureInfo(source), DIB_RGB_COLORS);
    HGDIOBJ prior = picture ? SelectObject(n.pictureDC, picture) : nullptr;
    n.made = prior && StretchBlt(n.dc, 0, 0, n.width, n.height, n.pictureDC, 0, 0,
                                 source.pictureHeader.biWidth, source.pictureHeader.biHeight, SRCCOPY);
    if (prior)
        SelectObject(n.pictureDC, prior);
    if (picture)
        DeleteObject(picture);
    if (n.made && !held)
        releasePictureRows(source);
}

void finish() {
    if (next.worker.joinable())
        next.worker.join();
}

void release(NextSurface& n) {
    if (n.dc) {
        if (n.priorBitmap)
            SelectObject(n.dc, n.priorBitmap);
        DeleteDC(n.dc);
    }
    if (n.bitmap)
        DeleteObject(n.bitmap);
    if (n.pictureDC)
        DeleteDC(n.pictureDC);
    n = NextSurface{};
}

}  // namespace

void startNextSurface(SlideRecord& slide, std::int32_t width, std::int32_t height, bool smooth) {
    finish();
    release(next);
    const PlaybackState& s = playbackState;
    next.slide = &slide;
    next.width = width;
    next.height = height;
    next.smooth = smooth;
    next.bitmap = CreateCompatibleBitmap(s.screenDC, width, height);
    next.dc = CreateCompatibleDC(s.screenDC);
    next.pictureDC = CreateCompatibleDC(s.screenDC);
    if (!next.bitmap || !next.dc || !next.pictureDC) {
        release(next);
        return;
    }
    next.priorBitmap = static_cast<HBITMAP>(SelectObject(next.dc, next.bitmap));
    if (smooth)
        SetStretchBltMode(next.dc, HALFTONE);
    next.worker = std::thread([&slide, old = takeLaidAside()] {
        deleteBitmaps(old);
        reduceOntoSurface(next, slide);
    });
}

void startNextPicture(SlideRecord& slide) {
    finish();
    release(next);
    next.worker = std::thread([&slide, old = takeLaidAside()] {
        deleteBitmaps(old);
        holdPictureRows(slide);
    });
}

void deleteSurfaceLater(HBITMAP bitmap) {
    try {
        laidAside.push_back(bitmap);
    } catch (const std::exception&) {
        DeleteObject(bitmap);
    }
}

void finishNextSurface() {
    finish();
}

bool takeNextSurface(const SlideRecord& slide, std::int32_t width, std::int32_t height, bool smooth) {
    finish();
    if (next.slide != &slide || next.width != width || next.height != height || next.smooth != smooth ||
        !next.made) {
        release(next);
        return false;
    }
    PlaybackState& s = playbackState;
    s.surfaceDC = next.dc;
    s.surfaceBitmap = next.bitmap;
    s.priorSurfaceBitmap = next.priorBitmap;
    DeleteDC(next.pictureDC);
    next = NextSurface{};
    return true;
}

void dropNextSurface() {
    finish();
    release(next);
    deleteBitmaps(takeLaidAside());
}
