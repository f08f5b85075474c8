// Video slides: the stack of open videos and the frame drawing that picks a
// frame by the fraction of the video played.
#include "playback/video.h"

VideoSlot videoSlots[videoSlotCount];
std::int32_t openVideos = 0;

namespace {

bool validSlot(int slot) {
    return slot >= 0 && slot < openVideos;
}

// The frame is fetched from the slot's reader and stretched from the source
// rectangle (-1 width and height: the whole frame) into the destination.
void drawFrame(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
               int sourceHeight, float fraction, int slot) {
    if (!validSlot(slot))
        return;
    VideoSlot& video = videoSlots[slot];
    // A slot whose stream or reader failed has nothing to draw.
    if (!video.frameReader || !video.drawContext || video.endFrame <= video.firstFrame)
        return;
    std::int32_t position = videoFramePosition(video, fraction);
    // endFrame is one past the last frame: at the very end of the hold the
    // last frame stays on screen.
    if (position >= video.endFrame)
        position = video.endFrame - 1;
    if (position < video.firstFrame)
        position = video.firstFrame;
    auto* header = static_cast<LPBITMAPINFOHEADER>(AVIStreamGetFrame(video.frameReader, position));
    if (!header)
        return;
    if (header->biHeight >= 0) {
        DrawDibDraw(video.drawContext, dc, x, y, width, height, header, nullptr, sourceX, sourceY,
                    sourceWidth, sourceHeight, 0);
        return;
    }
    // Top-down frames go to StretchDIBits: not every DrawDib takes them.
    const void* bits = packedDibBits(header);
    if (sourceWidth == -1 && sourceHeight == -1) {
        sourceX = 0;
        sourceY = 0;
        sourceWidth = header->biWidth;
        sourceHeight = -header->biHeight;
    }
    StretchDIBits(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, bits,
                  reinterpret_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

std::int32_t videoFramePosition(const VideoSlot& slot, float fraction) {
    const double length = static_cast<double>(slot.endFrame - slot.firstFrame);
    return slot.firstFrame + static_cast<std::int32_t>(length * static_cast<double>(fraction));
}

int openVideo(const char* path) {
    if (openVideos >= videoSlotCount)
        return -1;
    AVIFileInit();
    VideoSlot& video = videoSlots[openVideos];
    video = VideoSlot{};
    if (AVIFileOpenA(&video.aviFile, path, OF_READ, nullptr) != 0) {
        video.aviFile = nullptr;
        return -1;
    }
    return openVideos++;
}

int openVideoStream(int slot) {
    if (!validSlot(slot))
        return 1;
    VideoSlot& video = videoSlots[slot];
    for (LONG number = 0; number < 50 && !video.videoStream; ++number) {
        if (AVIFileGetStream(video.aviFile, &video.videoStream, streamtypeVIDEO, number) != 0)
            video.videoStream = nullptr;
    }
    if (!video.videoStream)
        return 1;
    AVIStreamInfoA(video.videoStream, &video.streamInfo, sizeof video.streamInfo);
    video.firstFrame = AVIStreamStart(video.videoStream);
    video.endFrame = video.firstFrame + AVIStreamLength(video.videoStream);
    video.frameReader = AVIStreamGetFrameOpen(video.videoStream, nullptr);
    if (!video.frameReader)
        return 2;
    video.drawContext = DrawDibOpen();
    return 0;
}

std::int32_t videoFrameWidth(int slot) {
    if (!validSlot(slot))
        return 0;
    const RECT& frame = videoSlots[slot].streamInfo.rcFrame;
    return frame.right - frame.left;
}

std::int32_t videoFrameHeight(int slot) {
    if (!validSlot(slot))
        return 0;
    const RECT& frame = videoSlots[slot].streamInfo.rcFrame;
    return frame.bottom - frame.top;
}

void drawVideoFrame(HDC dc, int x, int y, int width, int height, float fraction, int slot) {
    drawFrame(dc, x, y, width, height, 0, 0, -1, -1, fraction, slot);
}

void drawVideoFramePart(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, float fraction, int slot) {
    drawFrame(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, fraction, slot);
}

void closeVideo() {
    if (openVideos <= 0)
        return;
    VideoSlot& video = videoSlots[--openVideos];
    if (video.drawContext) {
        DrawDibEnd(video.drawContext);
        // Ending a context does not free it; closing does, so none outlives its slide.
        DrawDibClose(video.drawContext);
    }
    if (video.frameReader)
        AVIStreamGetFrameClose(video.frameReader);
    if (video.videoStream)
        AVIStreamRelease(video.videoStream);
    if (video.aviFile)
        AVIFileRelease(video.aviFile);
    video = VideoSlot{};
}
