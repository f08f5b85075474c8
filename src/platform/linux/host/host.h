// What host/ gives the tools and tests around the program: the headless
// display and how to drive it, the frames' pixels and the GDI's object counts,
// the frame writers, and the tools' settings. Each subsystem declares its own
// hooks beside its code (user/messagebox.h, user/dialogdriver.h, mm/sound.h,
// mm/recording.h, vfw/decodecounts.h, kernel/trace.h, kernel/commandline.h,
// framework/saverwindow.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winapi.h"

// The headless display: windows are plain frame buffers and a virtual clock
// replaces the real one. Time moves only when the driver advances it, and
// timers fire at their exact due times, in order, with GetTickCount returning
// the due time while their procedure runs.
struct HeadlessDisplay {
    int screenWidth = 1024;      // SM_CXSCREEN
    int screenHeight = 768;      // SM_CYSCREEN
    int fullScreenWidth = 1024;  // SM_CXFULLSCREEN
    int fullScreenHeight = 768;  // SM_CYFULLSCREEN
    DWORD startTime = 0;         // the virtual clock's first reading
};
void startHeadless(const HeadlessDisplay& display);

// Advances the virtual clock to time, firing every timer due on the way. As in
// the message loop, posted messages are dispatched before each timer, and no
// timer fires once the quit message has been posted (WM_DESTROY posts it). A
// time more than 2^31 ms behind the clock is in the past and moves nothing.
void advanceVirtualClock(DWORD time);
DWORD virtualClockTime();
// Dispatches the window's queued messages (WM_CLOSE, MM_MCINOTIFY, ...).
void pumpMessages();
// Whether the quit message has been posted since the window was created.
bool quitMessagePosted();

// The client area's pixels, 0x00RRGGBB, rows top-down.
struct FrameView {
    const std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
};
FrameView windowPixels(HWND window);
// The pixels of a bitmap selected into a memory drawing context.
FrameView memoryDcPixels(HDC dc);

// Live GDI objects by kind, for leak checks. dcs counts memory contexts and
// GetDC calls not yet matched by ReleaseDC; stock objects are not counted; a
// deleted object that is still selected counts until it is deselected.
struct GdiObjectCounts {
    int dcs = 0;
    int bitmaps = 0;
    int brushes = 0;
    int regions = 0;
    int palettes = 0;
    int timers = 0;
};
GdiObjectCounts gdiObjectCounts();

// Frame buffers written out for the tools. writePng makes a 24-bit RGB PNG and
// returns whether it was written whole.
bool writePng(const std::string& path, const FrameView& frame);
// PNG frames written on worker threads (0: one per core), each from its own
// copy of the frame, so that queuePng returns at once unless every worker is
// busy. queuePng returns false once a write has failed; close waits for every
// frame, frees the writer and returns whether all were written, else gives the
// path of the first frame (in queued order) that failed.
struct PngFrameWriter;
PngFrameWriter* openPngFrames(int threads);
bool queuePng(PngFrameWriter* writer, const std::string& path, const FrameView& frame);
bool closePngFrames(PngFrameWriter* writer, std::string& failedPath);
// A video file of frames of one size, in the container the path's extension
// names (.mp4: H.264, .gif: GIF), at a fixed frame rate. With a soundRate,
// a container that carries sound (.mp4; not .gif) gets a sound track (AAC,
// stereo) of that rate, whose samples writeFrameVideoSound gives once, before
// close; it does nothing for a video without one. open returns null on
// failure; close finishes the file and frees the writer whatever happened.
struct FrameVideoWriter;
FrameVideoWriter* openFrameVideo(const std::string& path, int width, int height, int framesPerSecond,
                                 int soundRate = 0);
bool writeFrameVideo(FrameVideoWriter* writer, const FrameView& frame);
bool writeFrameVideoSound(FrameVideoWriter* writer, const std::vector<std::int16_t>& stereoFrames);
bool closeFrameVideo(FrameVideoWriter* writer);

// Services for the tools around the program: the directory GetWindowsDirectoryA
// returns from now on; sound output that goes nowhere (for runs on the virtual
// clock, whose time is not the listener's), to be set before the first sound;
// and whether standard error is a terminal.
void setWindowsDirectory(const std::string& path);
void silenceSoundOutput();
bool standardErrorIsTerminal();
