// Video slides: the table of open videos and the operations that open an AVI
// file, report its frame size and draw a frame chosen by a fraction.
#pragma once

#include <cstdint>

#include "platform/winapi.h"

inline constexpr int videoSlotCount = 32;

struct VideoSlot {
    PAVIFILE aviFile;
    PAVISTREAM videoStream;
    AVISTREAMINFOA streamInfo;
    std::int32_t firstFrame;
    std::int32_t endFrame;  // one past the last frame
    PGETFRAME frameReader;
    HDRAWDIB drawContext;
};

// Used as a stack: entry openVideos is the next to be filled.
extern VideoSlot videoSlots[videoSlotCount];
extern std::int32_t openVideos;

// Index of the entry filled, or -1.
int openVideo(const char* path);
// 0 success; 1 no video stream; 2 no frame reader.
int openVideoStream(int slot);
std::int32_t videoFrameWidth(int slot);
std::int32_t videoFrameHeight(int slot);
// The frame at the fraction of the video, stretched to the destination.
void drawVideoFrame(HDC dc, int x, int y, int width, int height, float fraction, int slot);
void drawVideoFramePart(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                        int sourceHeight, float fraction, int slot);
// Closes the top entry; nothing when none is open.
void closeVideo();
// The frame position for a fraction: firstFrame + trunc(length * fraction).
std::int32_t videoFramePosition(const VideoSlot& slot, float fraction);
