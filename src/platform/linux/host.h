// Linux-only services for the tools and tests around the program: what the
// platform recorded, and (with the headless display) how to drive it.
#pragma once

#include <string>
#include <vector>

#include "platform/winapi.h"

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

// Every message box shown since the last clear, in order.
const std::vector<MessageBoxRecord>& recordedMessageBoxes();
void clearRecordedMessageBoxes();

enum class MessageBoxMode {
    interactive,    // a modal desktop box when a display is there, else standard error
    standardError,  // one line on standard error ("caption: text"), never blocks
};
void setMessageBoxMode(MessageBoxMode mode);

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

// Sets the line GetCommandLineA returns, for the "/p" test of window creation.
void setCommandLine(const std::string& line);

// Creates a top-level window of the given client size whose procedure is
// ScreenSaverProc behind the framework (WM_CREATE, then WM_ERASEBKGND).
// Returns null when the window was destroyed during its creation. The window
// behaves as the full-screen one: input messages sent to it (WM_KEYDOWN,
// WM_MOUSEMOVE, ...) close it by the framework's rules; the first
// WM_MOUSEMOVE records the cursor position that later moves are measured from.
HWND createScreenSaverWindow(int width, int height);
enum class ScreenSaverWindowKind {
    fullScreen,  // closes on input
    preview,     // ignores input
};
HWND createScreenSaverWindow(int width, int height, ScreenSaverWindowKind kind);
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

// One JSON line per behaviour-relevant platform call, with the clock's time,
// to the file named by VELLUMINE_TRACE or set here ("" turns it off).
void setTraceFile(const std::string& path);

// What the video platform has done since the process started, for tests and
// benchmarks of its decoding cost: packets of the video stream handed to the
// decoder, frames that came out of it, seeks backwards, and DrawDib contexts
// open now.
struct VideoDecodeCounts {
    long packetsRead = 0;
    long framesDecoded = 0;
    long seeks = 0;
    int drawContexts = 0;
};
const VideoDecodeCounts& videoDecodeCounts();
