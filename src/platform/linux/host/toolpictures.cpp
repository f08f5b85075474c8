// The tools' drawing on the software GDI (toolpictures.h): the canvas is a
// compatible bitmap of a memory context, read through the headless display's
// view of it.
#include "platform/linux/host/toolpictures.h"

#include "platform/linux/host/host.h"
#include "platform/linux/user/messagebox.h"

void messageBoxesToStandardError() {
    setMessageBoxMode(MessageBoxMode::standardError);
}

PixelCanvas::PixelCanvas(int width, int height) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    previous_ = SelectObject(dc_, bitmap_);
}

PixelCanvas::~PixelCanvas() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
}

const std::uint32_t* PixelCanvas::pixels() const {
    return memoryDcPixels(dc_).pixels;
}

int PixelCanvas::stride() const {
    return memoryDcPixels(dc_).stride;
}

bool writePngPicture(const std::string& path, const std::uint32_t* pixels, int width, int height,
                     int stride) {
    return writePng(path, FrameView{pixels, width, height, stride});
}
