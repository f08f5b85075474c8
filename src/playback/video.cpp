// Placeholder until video slides land: no video opens, so video slides draw nothing.
#include "playback/video.h"

VideoSlot videoSlots[videoSlotCount];
std::int32_t openVideos = 0;

int openVideo(const char*) { return -1; }
int openVideoStream(int) { return 1; }
std::int32_t videoFrameWidth(int) { return 0; }
std::int32_t videoFrameHeight(int) { return 0; }
void drawVideoFrame(HDC, int, int, int, int, float, int) {}
void drawVideoFramePart(HDC, int, int, int, int, int, int, int, int, float, int) {}
void closeVideo() {}
std::int32_t videoFramePosition(const VideoSlot& slot, float) { return slot.firstFrame; }
