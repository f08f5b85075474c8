// Linux-only services for the tools and tests around the program: what the
// platform recorded, and (with the headless display) how to drive it.
#pragma once

#include <functional>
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
// Returns null when the window was destroyed during its creation.
HWND createScreenSaverWindow(int width, int height);
// Advances the virtual clock to time, firing every timer due on the way.
void advanceVirtualClock(DWORD time);
DWORD virtualClockTime();
// Dispatches the window's queued messages (WM_CLOSE, MM_MCINOTIFY, ...).
void pumpMessages();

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

// Live GDI objects by kind, for leak checks.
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
// Types text at the end of an edit box: a box without automatic horizontal
// scrolling keeps only the characters that fit.
void typeIntoDialogItem(HWND dialog, int id, const std::string& text);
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
