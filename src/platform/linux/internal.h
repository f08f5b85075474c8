// What the areas of the Linux platform share among themselves: frame buffers,
// GDI objects, windows, the clock and the hooks of the display back end. Not
// for the core; everything here runs on the one window thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/host/host.h"

namespace platform {

// A frame buffer of 0x00RRGGBB pixels, rows top-down, stride equal to width.
// dirty is the union of what was drawn since the display last showed it.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    RECT dirty{0, 0, 0, 0};

    void resize(int newWidth, int newHeight);
    std::uint32_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
    const std::uint32_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
    void markDirty(const RECT& area);
};

enum class ObjectKind { dc, bitmap, brush, region, palette };

struct Dc;

// Every GDI object starts with this. A selected object that is deleted stays
// alive until it is deselected, as Windows does; stock objects never die.
struct GdiObject {
    ObjectKind kind;
    bool stock = false;
    int selections = 0;
    bool deletePending = false;
    explicit GdiObject(ObjectKind k) : kind(k) {}
    virtual ~GdiObject() = default;
};

struct Bitmap : GdiObject {
    Surface surface;
    Bitmap() : GdiObject(ObjectKind::bitmap) {}
};

struct Brush : GdiObject {
    std::uint32_t pixel = 0;  // 0x00RRGGBB
    bool hollow = false;
    Brush() : GdiObject(ObjectKind::brush) {}
};

struct Region : GdiObject {
    RECT rect{0, 0, 0, 0};  // normalised; empty when it has no area
    Region() : GdiObject(ObjectKind::region) {}
};

struct Palette : GdiObject {
    std::vector<PALETTEENTRY> entries;
    Palette() : GdiObject(ObjectKind::palette) {}
};

struct Window;

struct Dc : GdiObject {
    Window* window = nullptr;  // a window's own context; otherwise a memory context
    Bitmap* bitmap = nullptr;
    Brush* brush = nullptr;
    Palette* palette = nullptr;
    bool clipped = false;
    RECT clip{0, 0, 0, 0};
    int stretchMode = BLACKONWHITE;
    Dc() : GdiObject(ObjectKind::dc) {}
};

// A window's own drawing context, made and destroyed with the window.
Dc* createWindowDc(Window* window);
void destroyWindowDc(Dc* dc);
Dc* liveDc(HDC dc);
// The frame buffer a context draws on (the window's or the selected bitmap's).
Surface* dcSurface(Dc* dc);
// Live objects by kind; dcs counts memory contexts only.
GdiObjectCounts countGdiObjects();

enum class WindowMode {
    fullScreen,  // closes on any input
    preview,     // ignores input
    ownWindow,   // closes on q, Escape or its close box
};

struct Window {
    int width = 0;
    int height = 0;
    Surface frame;
    WNDPROC procedure = nullptr;
    Dc* dc = nullptr;
    int outstandingDcs = 0;  // GetDC calls not yet given back
    WindowMode mode = WindowMode::fullScreen;
    bool destroying = false;
    bool closing = false;
    bool cursorRecorded = false;
    POINT cursor{0, 0};
    bool paintPending = false;
    bool erasePending = false;
};

Window* liveWindow(HWND window);
HWND handleOf(Window* window);
// A bare window with its own context and a black frame buffer; no message sent.
HWND createWindow(int width, int height, WNDPROC procedure, WindowMode mode);

// Creates a window whose procedure is the framework's, sends WM_CREATE and
// then WM_ERASEBKGND. Null when the window was destroyed during creation.
HWND createFrameworkWindow(int width, int height, WindowMode mode);
// The framework's procedure in front of ScreenSaverProc.
LRESULT CALLBACK frameworkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The clock: the virtual one on the headless display, else the monotonic one.
std::uint64_t clockNow();
bool usingVirtualClock();

// The message loop's parts, shared by the headless driver and the display.
// Each returns whether it did anything; each dispatch is followed by the
// present hook.
bool dispatchPostedMessage();
bool dispatchPendingPaint();
bool fireDueTimer(std::uint64_t now);
// The earliest due time of a live timer, or UINT64_MAX.
std::uint64_t nextTimerDue();
bool quitPosted();
int quitExitCode();
void resetMessageState();

struct ScreenMetrics {
    int screenWidth = 1024;
    int screenHeight = 768;
    int fullScreenWidth = 1024;
    int fullScreenHeight = 768;
};
extern ScreenMetrics metrics;

// Hooks of the display back end (SDL); empty on the headless display.
struct DisplayHooks {
    void (*present)() = nullptr;  // after each dispatch: show what changed
    void (*windowDestroyed)(Window*) = nullptr;
    bool (*cursorPosition)(Window*, POINT*) = nullptr;  // in client coordinates
};
extern DisplayHooks displayHooks;
void afterDispatch();

// The program's path in Windows form followed by its arguments.
std::string commandLineFrom(int argc, char** argv);

}  // namespace platform
