// Linux-only services for the tools and tests around the program: what the
// platform recorded, and (with the headless display) how to drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/kernel/signals.h"
#include "platform/linux/kernel/tempfiles.h"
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
    hostWindow,     // the line on standard error, and the message shown by the
                    // host window's presenter until that window goes away
};
void setMessageBoxMode(MessageBoxMode mode);
// Runs during every message box from now on (null: nothing), as what a box's
// own message loop dispatches while it is up: input, or the host closing the
// program's window.
void setMessageBoxHook(std::function<void()> hook);
// For hostWindow: shows the caption and text on the host's window and returns
// once that window is gone. Set by the program's entry.
void setHostMessagePresenter(void (*present)(const char* caption, const char* text));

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

// The sound of a show played on the virtual clock. After recordSounds the
// sound service keeps every WAV sound and music it starts and stops, with the
// clock's time; mixRecordedSounds gives what was heard from clock time `from`
// on as frameCount 16-bit stereo frames at sampleRate: the music rendered by
// the player's synthesiser and soundfonts, and the one sound at a time,
// added as the player's mixer adds them. It returns false when a recorded
// sound or music could not be rendered (the rest is mixed all the same).
void recordSounds();
bool mixRecordedSounds(DWORD from, int sampleRate, std::int64_t frameCount, std::vector<std::int16_t>& frames);

// Services for the tools around the program: the directory GetWindowsDirectoryA
// returns from now on; sound output that goes nowhere (for runs on the virtual
// clock, whose time is not the listener's), to be set before the first sound.
// (Whether standard error is a terminal: toolfiles.h.)
void setWindowsDirectory(const std::string& path);
void silenceSoundOutput();

// Dialogs without a display. While a driver is set, DialogBoxParamA builds the
// dialog without showing it, sends WM_INITDIALOG, paints its frames and calls
// the driver in place of a user; a dialog the driver leaves open is closed as
// by its close box. The functions below act on an open dialog, as its user
// would (keys, the close box, typing) or as a look at it.
using DialogDriver = std::function<void(HWND dialog)>;
void setDialogDriver(DialogDriver driver);
enum class DialogKey { enter, escape, tab, shiftTab };
void pressDialogKey(HWND dialog, DialogKey key);
void closeDialogBox(HWND dialog);
// Clicks the button with the identifier id.
void clickDialogButton(HWND dialog, int id);
// Types text at the end of an edit box: a box without automatic horizontal
// scrolling keeps only the characters that fit.
void typeIntoDialogItem(HWND dialog, int id, const std::string& text);
// Chooses the choice of that number in a drop-down list, as a click on it.
void chooseInDialogItem(HWND dialog, int id, int choice);
std::string dialogItemText(HWND dialog, int id);
std::string dialogCaption(HWND dialog);
// The identifier of the control with the focus, 0 when none has it.
int dialogFocusId(HWND dialog);
// A control's rectangle in pixels in the dialog's client area, and the dialog
// base units (pixels per 4 horizontal and 8 vertical dialog units).
RECT dialogItemRect(HWND dialog, int id);
POINT dialogBaseUnits(HWND dialog);
// Sends WM_PAINT to the dialog's frames, as an exposure of the dialog does.
void paintDialogItems(HWND dialog);
// While a driver is set, askForShow calls this in place of the file chooser,
// with the choice it starts at; "" means cancelled. Without one it cancels.
using ShowChooser = std::function<std::string(const std::string& current)>;
void setShowChooser(ShowChooser chooser);

// Closes the audio device with the sound and the music that play on it (an
// open sequencer device is closed without a notice). The next PlaySoundA or
// MCI_OPEN opens the device again with the SDL audio settings of that moment
// (SDL_AUDIODRIVER, SDL_DISKAUDIOFILE, ...). Also runs at exit. Window thread only.
void closeAudio();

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
