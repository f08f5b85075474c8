// Video slides: the table of open videos and the operations that open an AVI
// file, report its frame size and draw a frame chosen by a fraction. All of it
// runs on the window's thread.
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

// Used as a stack: entry openVideos is the next to be filled. The entries own
// the system's objects they hold until closeVideo gives them back.
extern VideoSlot videoSlots[videoSlotCount];
extern std::int32_t openVideos;

// Opens the AVI file at path into the next entry. Index of the entry filled,
// or -1 when 32 are open or the file cannot be opened (nothing changes then).
int openVideo(const char* path);
// Finds the file's first video stream and opens its frame reader and drawing
// context. 0 success; 1 no video stream; 2 no frame reader. The entry stays
// counted in openVideos whatever the result.
int openVideoStream(int slot);
// The frame size in video pixels; 0 when the entry has no video stream.
std::int32_t videoFrameWidth(int slot);
std::int32_t videoFrameHeight(int slot);
// The frame at the fraction (0 first frame, 1 the end) of the video, stretched
// to the destination rectangle in dc's coordinates. Positions without data of
// their own show the frame before them; the end shows the last frame. An
// entry whose stream or reader failed draws nothing.
void drawVideoFrame(HDC dc, int x, int y, int width, int height, float fraction, int slot);
// The same with a source rectangle in frame pixels, counted from the frame's
// top-left corner.
void drawVideoFramePart(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY,
                        int sourceWidth, int sourceHeight, float fraction, int slot);
// Closes the top entry; nothing when none is open.
void closeVideo();
// The frame position for a fraction: firstFrame + trunc(length * fraction),
// the product in double precision; a fraction of 1 gives endFrame.
std::int32_t videoFramePosition(const VideoSlot& slot, float fraction);
