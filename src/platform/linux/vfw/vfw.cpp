// The AVIFile and DrawDib subset that video slides use. AVI files are read by
// the video plugin (video.cpp, on FFmpeg), loaded at the first AVIFileInit;
// without it no file opens. DrawDib draws every frame through StretchDIBits.
#include <cstdio>

#include "platform/linux/kernel/plugins.h"
#include "platform/linux/vfw/aviservice.h"
#include "platform/linux/vfw/decodecounts.h"
#include "platform/winapi.h"

// A DrawDib context holds nothing: every draw goes straight to StretchDIBits.
struct DrawDibObject {};

namespace {

int drawContexts = 0;
// Set at the first AVIFileInit; every file, stream and reader comes from it.
const platform::AviService* avi = nullptr;

}  // namespace

const VideoDecodeCounts& videoDecodeCounts() {
    static VideoDecodeCounts total;
    total = {};
    if (avi) {
        total.packetsRead = avi->counts->packetsRead;
        total.framesDecoded = avi->counts->framesDecoded;
        total.seeks = avi->counts->seeks;
    }
    total.drawContexts = drawContexts;
    return total;
}

void WINAPI AVIFileInit() {
    if (!avi)
        avi = platform::pluginTable<platform::AviService>("video.so", "vellumineAviService", "video slides");
    if (avi)
        avi->init();
}

void WINAPI AVIFileExit() {}

HRESULT WINAPI AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, void*) {
    if (!avi) {
        *file = nullptr;
        return AVIERR_FILEOPEN;
    }
    return avi->fileOpen(file, path, mode);
}

// Without the plugin there is no file, stream or reader: every other call
// has a null one.
HRESULT WINAPI AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, DWORD type, LONG index) {
    if (!file) {
        *stream = nullptr;
        return AVIERR_NODATA;
    }
    return avi->fileGetStream(file, stream, type, index);
}

ULONG WINAPI AVIFileRelease(PAVIFILE file) {
    return file ? avi->fileRelease(file) : 0;
}

HRESULT WINAPI AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, LONG size) {
    return stream ? avi->streamInfo(stream, info, size) : AVIERR_BADFORMAT;
}

LONG WINAPI AVIStreamStart(PAVISTREAM stream) {
    return stream ? avi->streamStart(stream) : -1;
}

LONG WINAPI AVIStreamLength(PAVISTREAM stream) {
    return stream ? avi->streamLength(stream) : -1;
}

ULONG WINAPI AVIStreamRelease(PAVISTREAM stream) {
    return stream ? avi->streamRelease(stream) : 0;
}

PGETFRAME WINAPI AVIStreamGetFrameOpen(PAVISTREAM stream, LPBITMAPINFOHEADER) {
    return stream ? avi->getFrameOpen(stream) : nullptr;
}

LPVOID WINAPI AVIStreamGetFrame(PGETFRAME reader, LONG position) {
    return reader ? avi->getFrame(reader, position) : nullptr;
}

HRESULT WINAPI AVIStreamGetFrameClose(PGETFRAME reader) {
    return reader ? avi->getFrameClose(reader) : AVIERR_OK;
}

HDRAWDIB WINAPI DrawDibOpen() {
    ++drawContexts;
    return reinterpret_cast<HDRAWDIB>(new DrawDibObject);
}

BOOL WINAPI DrawDibEnd(HDRAWDIB drawDib) {
    if (!drawDib)
        return FALSE;
    return TRUE;
}

BOOL WINAPI DrawDibClose(HDRAWDIB drawDib) {
    if (!drawDib)
        return FALSE;
    --drawContexts;
    delete reinterpret_cast<DrawDibObject*>(drawDib);
    return TRUE;
}

BOOL WINAPI DrawDibDraw(HDRAWDIB drawDib, HDC dc, int x, int y, int width, int height,
                        LPBITMAPINFOHEADER header, LPVOID bits, int sourceX, int sourceY, int sourceWidth,
                        int sourceHeight, UINT) {
    if (!drawDib || !header || header->biWidth <= 0 || header->biHeight == 0)
        return FALSE;
    const int frameHeight = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (sourceWidth == -1) {
        sourceX = 0;
        sourceWidth = header->biWidth;
    }
    if (sourceHeight == -1) {
        sourceY = 0;
        sourceHeight = frameHeight;
    }
    if (width == -1)
        width = sourceWidth;
    if (height == -1)
        height = sourceHeight;
    const void* pixels = bits ? bits : packedDibBits(header);
    // Source rectangles count rows from the frame's top; a bottom-up DIB's
    // rows count from its bottom.
    const int dibY = header->biHeight > 0 ? frameHeight - (sourceY + sourceHeight) : sourceY;
    const int lines = StretchDIBits(dc, x, y, width, height, sourceX, dibY, sourceWidth, sourceHeight, pixels,
                                    reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
    return lines != 0 && static_cast<unsigned>(lines) != GDI_ERROR;
}
